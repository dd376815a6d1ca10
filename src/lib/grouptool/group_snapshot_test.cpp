/*
 * Tests the record format, the lasting write error and the parallel streaming. The writer tests
 * use a temporary file and /dev/full, a device that opens normally but refuses data. The streaming
 * test replaces the HTTP transport with a handler that plays a different server behaviour for each
 * slot number, then compares the reported failures, the request counts and the records read back
 * from the file.
 */
#include "lib/grouptool/group_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "lib/common/access_test_support.h"

namespace vantel::grouptool {
namespace {

// Moves the offset that the writer's descriptor shares, so it is called only after all records are
// written.
std::string read_all(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, n);
    }
    return bytes;
}

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

TEST(SnapshotWriter, RecordsAreHeadAndDataInNativeOrder) {
    FilePtr file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    SnapshotWriter writer(file.get());
    // The explicit length keeps the NUL byte inside the data; a plain literal would end at "a".
    writer.write_record(2147483649u, 7, std::string("a\0b", 3));
    // Empty data still gives a record: a head with length 0.
    writer.write_record(1, 0, "");

    const std::string bytes = read_all(file.get());
    ASSERT_EQ(bytes.size(), 12u + 3u + 12u);
    std::uint32_t head[3];
    std::memcpy(head, bytes.data(), sizeof head);
    EXPECT_EQ(head[0], 2147483649u);
    EXPECT_EQ(head[1], 7u);
    EXPECT_EQ(head[2], 3u);
    EXPECT_EQ(bytes.substr(12, 3), std::string("a\0b", 3));
    // The second head starts after the first record, at 12 + 3 = 15.
    std::memcpy(head, bytes.data() + 15, sizeof head);
    EXPECT_EQ(head[0], 1u);
    EXPECT_EQ(head[2], 0u);
}

TEST(SnapshotWriter, AFailedWriteFailsEveryLaterOne) {
    FilePtr full(std::fopen("/dev/full", "wb"), &std::fclose);
    if (!full) {
        GTEST_SKIP() << "no /dev/full";
    }
    SnapshotWriter writer(full.get());
    EXPECT_THROW(writer.write_record(1, 0, "data"), std::runtime_error);
    // Caught by hand because the message is compared too, not just the type.
    try {
        writer.check();
        ADD_FAILURE() << "no stored error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write the snapshot file: No space left on device");
    }
    // This one fails on the stored error, before any write is tried.
    EXPECT_THROW(writer.write_record(1, 1, "more"), std::runtime_error);
}

class StreamVDisks : public testing::AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        use_endpoints({"127.0.0.1"});
        file.reset(std::tmpfile());
        ASSERT_TRUE(file);
    }

    // Sources differ only in index and slot: the handler tells requests apart by slot, the checks
    // tell records apart by index.
    static SnapshotSource source(std::uint32_t index, std::uint32_t vslot) {
        return {.group_id = 2147483648u, .index = index, .node_id = 1, .pdisk_id = 1000, .vslot_id = vslot,
                .host = "127.0.1.1:8765"};
    }

    // Records of the file as (index, data), in file order.
    std::vector<std::pair<std::uint32_t, std::string>> records() {
        const std::string bytes = read_all(file.get());
        std::vector<std::pair<std::uint32_t, std::string>> out;
        // Steps from head to head by the stored length: a record with "2.0" takes 12 + 3 = 15
        // bytes.
        for (std::size_t at = 0; at + 12 <= bytes.size();) {
            std::uint32_t head[3];
            std::memcpy(head, bytes.data() + at, sizeof head);
            out.emplace_back(head[1], bytes.substr(at + 12, head[2]));
            at += 12 + head[2];
        }
        return out;
    }

    // Null until SetUp opens it; unique_ptr does not call its deleter on null.
    FilePtr file{nullptr, &std::fclose};
};

// A value of a query parameter in a recorded URL.
std::string query_value(const std::string& url, const std::string& name) {
    // The parameter must be present. For the last one in the URL, find returns npos and substr
    // runs to the end.
    const auto start = url.find(name + "=") + name.size() + 1;
    return url.substr(start, url.find('&', start) - start);
}

TEST_F(StreamVDisks, EachVDiskStreamsUnderItsOwnSessionThroughFewWorkers) {
    // Slot N answers chunks "N.0", "N.1", ... up to its number, then ends
    // with an empty answer; slot 3 answers "ERROR" at once; slot 4's first
    // answer is lost; slot 5's first connection is refused.
    std::mutex mutex;
    // Counted by session, not by slot: a stream that changed its id between requests would get
    // chunk 0 again and never reach the empty answer.
    std::map<std::string, int> served;  // session -> chunks so far
    std::map<int, int> asked;           // slot -> requests
    transport->on_http = [&](const HttpRequest& request) -> std::string {
        const int slot = std::stoi(query_value(request.url, "vdiskSlotId"));
        // Two workers may call the handler at the same time.
        const std::lock_guard lock(mutex);
        // Counted before the cases below, so failed attempts are included.
        const int times = asked[slot]++;
        if (slot == 3) {
            return "ERROR";
        }
        if (slot == 4) {
            // The request may have reached the server, so the answer counts as lost and the stream
            // must stop.
            throw HttpTransportError("Read timed out. (read timeout=5)", Delivery::maybe_sent);
        }
        if (slot == 5 && times == 0) {
            throw HttpTransportError("Failed to connect: Connection refused", Delivery::not_sent);
        }
        // Only requests that get this far open a session here; slots 3 and 4 never do.
        const int chunk = served[query_value(request.url, "sessionId")]++;
        // Slot 2, for example, answers "2.0", "2.1" and then the empty end.
        return chunk < slot ? std::to_string(slot) + "." + std::to_string(chunk) : "";
    };
    const std::vector<SnapshotSource> sources = {source(0, 2), source(1, 3), source(2, 1), source(3, 4),
                                                 source(4, 5)};
    SnapshotWriter writer(file.get());
    connection_params().quiet = true;
    const auto failures = stream_vdisks(sources, writer, 2);

    ASSERT_EQ(failures.size(), 5u);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        // Index 3 is slot 4, with the lost answer. Index 1 is slot 3, whose "ERROR" is a normal
        // end.
        EXPECT_EQ(failures[i].has_value(), i == 3) << i;
    }
    // The session moved on with the lost answer: the slot is not asked again.
    EXPECT_EQ(*failures[3],
              "No answer from host 127.0.1.1:8765: Read timed out. (read timeout=5); the stream cannot go on without "
              "the lost chunk");
    EXPECT_EQ(asked[4], 1);
    // A refused connection sent nothing: the stream goes on from there.
    EXPECT_EQ(asked[5], 7);

    // Records of different VDisks may come in any order, but those of one VDisk keep theirs, so
    // they are compared by index. Indexes 1 and 3 wrote nothing and must be missing.
    std::map<std::uint32_t, std::vector<std::string>> by_index;
    for (const auto& [index, data] : records()) {
        by_index[index].push_back(data);
    }
    EXPECT_EQ(by_index, (std::map<std::uint32_t, std::vector<std::string>>{
                            {0, {"2.0", "2.1"}}, {2, {"1.0"}}, {4, {"5.0", "5.1", "5.2", "5.3", "5.4"}}}));
    // One session per VDisk that streamed, each a fresh random id.
    std::set<std::string> sessions;
    for (const auto& [session, count] : served) {
        sessions.insert(session);
        EXPECT_EQ(session.size(), 36u);
    }
    // Slots 2, 1 and 5, one session each.
    EXPECT_EQ(sessions.size(), 3u);
}

}  // namespace
}  // namespace vantel::grouptool
