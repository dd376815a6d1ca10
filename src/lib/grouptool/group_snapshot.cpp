/*
 * Copies the metadata streams of many VDisks into one file as self-describing records.
 * stream_vdisks gives each source to a pool worker, which runs fetch_blobs_from_vdisk: ask for a
 * chunk, write it as a record, repeat until an end answer. The workers share one SnapshotWriter,
 * whose mutex keeps records whole, though records of different VDisks may alternate in the file.
 * The first write error stays in the writer and stops the other streams at their next check or
 * write, while a failed request ends only its own stream.
 */
#include "lib/grouptool/group_snapshot.h"

#include "lib/common/worker_pool.h"

#include <uuid/uuid.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "lib/transport/fetch.h"

namespace vantel::grouptool {

namespace {

std::string new_session_id() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    // 36 characters of UUID text and the terminating NUL.
    char text[37];
    uuid_unparse_lower(uuid, text);
    return text;
}

void append_u32(std::string& out, std::uint32_t value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);  // native byte order
    out.append(bytes, sizeof bytes);
}

}  // namespace

std::string snapshot_record(std::uint32_t group_id, std::uint32_t index, std::string_view data) {
    // The head stores the length in 32 bits; a cut-off length would make a reader lose the start
    // of the next record.
    if (data.size() > UINT32_MAX) {
        throw std::runtime_error("stream chunk of " + std::to_string(data.size()) + " bytes is too long for a record");
    }
    std::string record;
    record.reserve(12 + data.size());
    append_u32(record, group_id);
    append_u32(record, index);
    append_u32(record, static_cast<std::uint32_t>(data.size()));
    record.append(data);
    return record;
}

// The descriptor is borrowed, so the file must stay open as long as the writer is used.
SnapshotWriter::SnapshotWriter(std::FILE* file) : fd_(::fileno(file)) {
    std::fflush(file);  // records go straight to the descriptor from here on
    // Fails on a pipe, which leaves end_ absent and turns off cutting back.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0) {
        end_ = at;
    }
}

void SnapshotWriter::check() const {
    const std::lock_guard lock(mutex_);
    if (error_) {
        throw std::runtime_error(*error_);
    }
}

void SnapshotWriter::write_record(std::uint32_t group_id, std::uint32_t index, std::string_view data) {
    const std::string record = snapshot_record(group_id, index, data);
    const std::lock_guard lock(mutex_);
    if (error_) {
        throw std::runtime_error(*error_);
    }
    // write() may take only part: with 10 of 15 bytes out, the next round sends the last 5.
    for (std::size_t done = 0; done < record.size();) {
        const ssize_t written = ::write(fd_, record.data() + done, record.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A return of 0 sets no errno, so EIO is reported instead.
            error_ = std::string("cannot write the snapshot file: ") + std::strerror(written < 0 ? errno : EIO);
            // ftruncate does not move the file offset, so a seek back must follow it.
            if (end_ && done > 0) {
                // Cut the partial record off, so the file ends on a whole one.
                if (::ftruncate(fd_, *end_) != 0 || ::lseek(fd_, *end_, SEEK_SET) < 0) {
                    *error_ += " (a partial record may remain)";
                }
            }
            throw std::runtime_error(*error_);
        }
        done += static_cast<std::size_t>(written);
    }
    // Moves on only after the whole record is out, and under the same lock, so a later failure
    // cuts back to exactly here.
    if (end_) {
        *end_ += static_cast<off_t>(record.size());
    }
}

void fetch_blobs_from_vdisk(SnapshotWriter& writer, const SnapshotSource& source) {
    if (!source.host) {
        throw std::runtime_error("no monitoring endpoint of node " + std::to_string(source.node_id));
    }
    FetchOptions options;
    // The session id is made once, before the loop, so that all requests continue the same stream.
    options.params = {{"pdiskId", std::to_string(source.pdisk_id)},
                      {"vdiskSlotId", std::to_string(source.vslot_id)},
                      {"sessionId", new_session_id()}};
    options.explicit_host = source.host;
    // Each answer moves the session on: an answer lost is a chunk lost, and
    // asking again would read past it.
    options.repeat = {.safe = false, .if_answer_lost = "the stream cannot go on without the lost chunk"};
    for (;;) {
        writer.check();  // no use reading more once the file is lost
        const std::string chunk = fetch_raw("vdisk_stream", options);
        // Neither answer is written, and both count as a normal end, not a failure.
        if (chunk.empty() || chunk == "ERROR") {
            return;
        }
        writer.write_record(source.group_id, source.index, chunk);
    }
}

std::vector<std::optional<std::string>> stream_vdisks(const std::vector<SnapshotSource>& sources,
                                                      SnapshotWriter& writer, std::size_t workers,
                                                      const StreamProgress& on_progress) {
    std::vector<std::optional<std::string>> failures(sources.size());
    std::size_t done = 0;
    std::size_t failed = 0;
    run_in_pool<std::optional<std::string>>(
        sources.size(), workers,
        [&](std::size_t i) -> std::optional<std::string> {
            // The exception becomes a result, so it is kept under the index of its source and the
            // other streams go on.
            try {
                fetch_blobs_from_vdisk(writer, sources[i]);
                return std::nullopt;
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        },
        [&](std::size_t i, std::optional<std::string>&& failure) {
            ++done;
            failed += failure.has_value();
            failures[i] = std::move(failure);
            if (on_progress) {
                on_progress(done, failed);
            }
        });
    return failures;
}

}  // namespace vantel::grouptool
