#pragma once

// Streaming the metadata of VDisks into one snapshot file: records of a
// 12-byte head (group id, index, length; native byte order) and the data.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "lib/common/worker_pool.h"

namespace vantel::grouptool {

// Head and data of one record as they go to the file.
std::string snapshot_record(std::uint32_t group_id, std::uint32_t index, std::string_view data);

// Appends whole records to an open file, one at a time. A record is never
// left half-written: when a write fails, a regular file is cut back to the
// end of the last whole record, and every later write fails with the same
// error.
class SnapshotWriter {
public:
    explicit SnapshotWriter(std::FILE* file);

    // Throws std::runtime_error when the record cannot be written.
    void write_record(std::uint32_t group_id, std::uint32_t index, std::string_view data);
    // Throws the stored write error, if any.
    void check() const;

private:
    mutable std::mutex mutex_;
    int fd_;
    std::optional<off_t> end_;  // end of the last whole record; absent when the output cannot seek
    std::optional<std::string> error_;
};

// One VDisk to stream: its place in the group and where its node answers.
struct SnapshotSource {
    std::uint32_t group_id = 0;
    std::uint32_t index = 0;  // position in the group's slot list
    std::uint32_t node_id = 0;
    std::uint32_t pdisk_id = 0;
    std::uint32_t vslot_id = 0;
    std::optional<std::string> host;  // monitoring endpoint of the node, if known
};

// Streams one VDisk under a new session id until an empty answer or
// "ERROR", writing every chunk as a record. Throws when a request or a
// write fails; the records written before stay.
void fetch_blobs_from_vdisk(SnapshotWriter& writer, const SnapshotSource& source);

// Called on the streaming thread after each VDisk with the counts so far.
using StreamProgress = std::function<void(std::size_t done, std::size_t failed)>;

// Streams every source through at most `workers` threads, taking the
// sources in order. Returns, per source, why its stream is incomplete
// (absent when it ended normally).
std::vector<std::optional<std::string>> stream_vdisks(const std::vector<SnapshotSource>& sources,
                                                      SnapshotWriter& writer,
                                                      std::size_t workers = REPORT_WORKERS,
                                                      const StreamProgress& on_progress = {});

}  // namespace vantel::grouptool
