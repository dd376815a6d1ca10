// group take-snapshot against the simulator: the records in the file, the
// stream requests, VDisks whose stream ends with "ERROR", and a failed
// stream that keeps every complete record but fails the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/access_support.h"
#include "tests/change_support.h"
#include "tests/harness/answer_proxy.h"
#include "tests/harness/text_files.h"
#include "tests/listing_support.h"
#include "tests/report_support.h"

namespace vantel::testing {
namespace {

using nlohmann::json;

struct Record {
    std::uint32_t group_id = 0;
    std::uint32_t index = 0;
    std::string data;
};

// Splits a snapshot into records: a 12-byte head of three native-order
// 32-bit numbers, then the data. A torn record fails the test.
std::vector<Record> parse_records(const std::string& bytes) {
    std::vector<Record> records;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 12) {
            ADD_FAILURE() << "torn record head at " << at;
            break;
        }
        std::uint32_t head[3];
        std::memcpy(head, bytes.data() + at, sizeof head);
        at += 12;
        if (bytes.size() - at < head[2]) {
            ADD_FAILURE() << "torn record data at " << at;
            break;
        }
        records.push_back({head[0], head[1], bytes.substr(at, head[2])});
        at += head[2];
    }
    return records;
}

// Chunks of each (group, index), in file order.
std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::string>> chunks_by_vdisk(
    const std::vector<Record>& records) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::string>> out;
    for (const Record& record : records) {
        out[{record.group_id, record.index}].push_back(record.data);
    }
    return out;
}

// Group 2147483649 of report_blobs.json: index 0 (node 1) streams two chunks,
// index 1 (node 2) answers "ERROR" at once, index 2 (node 3) streams one
// binary chunk.
const std::string kFirst = "first chunk of 1000";
const std::string kSecond = "second";
const std::string kBinary = std::string("\x00\x01\xff\x00" "end", 7);

class TakeSnapshot : public ScenarioSuite<BLOBS_SCENARIO> {
protected:
    static std::string output_path() { return sim->dir() + "/snapshot.bin"; }
};

TEST_F(TakeSnapshot, RecordsOfEveryVDiskInStreamOrder) {
    sim->clear_request_log();
    const ProcessResult result =
        sim->vantel({"group", "take-snapshot", "--group-ids", "2147483649", "--output", output_path()});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.stderr_text, "");
    EXPECT_EQ(result.stdout_text, "");

    const std::string bytes = read_file(output_path());
    const auto records = parse_records(bytes);
    EXPECT_EQ(bytes.size(), 3 * 12 + kFirst.size() + kSecond.size() + kBinary.size());
    using Chunks = std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::string>>;
    EXPECT_EQ(chunks_by_vdisk(records), (Chunks{{{2147483649u, 0u}, {kFirst, kSecond}}, {{2147483649u, 2u}, {kBinary}}}));

    // Each VDisk is asked on its node under one session of its own until
    // the stream ends: two chunks and the empty answer, "ERROR", one chunk
    // and the empty answer.
    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::map<std::string, std::vector<std::string>> sessions_by_host;
    for (const auto& request : page_requests(*sim, "vdisk_stream")) {
        const json& params = request["params"];
        ASSERT_EQ(params.size(), 3u);
        EXPECT_EQ(params[0], json({"pdiskId", "1000"}));
        EXPECT_EQ(params[1], json({"vdiskSlotId", "1001"}));
        EXPECT_EQ(params[2][0], "sessionId");
        const std::string session = params[2][1];
        EXPECT_TRUE(std::regex_match(session, uuid4)) << session;
        sessions_by_host[request["host"]].push_back(session);
    }
    const std::map<std::string, std::size_t> requests_by_host = {{"127.0.1.1", 3}, {"127.0.1.2", 1}, {"127.0.1.3", 2}};
    std::set<std::string> distinct;
    for (const auto& [host, count] : requests_by_host) {
        const auto& sessions = sessions_by_host[host];
        ASSERT_EQ(sessions.size(), count) << host;
        EXPECT_EQ(std::set<std::string>(sessions.begin(), sessions.end()).size(), 1u) << host;
        distinct.insert(sessions.front());
    }
    EXPECT_EQ(distinct.size(), 3u);
}

TEST_F(TakeSnapshot, StandardOutputAndGroupsInConfigurationOrder) {
    // Group 2147483648 has no stream set: every VDisk streams generated
    // chunks, each starting with a line naming its group and chunk number.
    const ProcessResult result =
        sim->vantel({"group", "take-snapshot", "--group-ids", "2147483649", "2147483648", "--output", "-"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.stderr_text, "");
    const auto by_vdisk = chunks_by_vdisk(parse_records(result.stdout_text));
    ASSERT_EQ(by_vdisk.size(), 5u);
    for (std::uint32_t index = 0; index < 3; ++index) {
        const auto& chunks = by_vdisk.at({2147483648u, index});
        ASSERT_EQ(chunks.size(), 3u);
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            EXPECT_EQ(chunks[k].rfind("group 2147483648 vdisk ", 0), 0u);
            EXPECT_NE(chunks[k].find(" chunk " + std::to_string(k) + "\n"), std::string::npos);
        }
    }
    EXPECT_EQ(by_vdisk.at({2147483649u, 0u}), (std::vector<std::string>{kFirst, kSecond}));
}

// An existing snapshot stays as it was until a new one is complete: help,
// argument errors and a cluster that cannot be reached leave it, and a run
// that streams replaces it whole. No temporary file is left beside it.
TEST_F(TakeSnapshot, AnExistingFileIsReplacedOnlyByAFinishedRun) {
    const std::string dir = sim->dir() + "/keep";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/keep.bin";
    const std::string old_content(252, 'k');
    struct Case {
        std::string name;
        std::vector<std::string> args;  // "{out}" is the path
        bool endpoint;                  // the simulator's endpoint options go first
        int exit_status;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"help", {"group", "take-snapshot", "--output", "{out}", "--help"}, true, 0, false},
        {"bad group id", {"group", "take-snapshot", "--group-ids", "x", "--output", "{out}"}, true, 1, false},
        {"no endpoint", {"group", "take-snapshot", "--group-ids", "2147483649", "--output", "{out}"}, false, 1, false},
        {"refused connection",
         {"-e", "127.0.0.1:1", "--grpc-port", "1", "--quiet", "group", "take-snapshot", "--group-ids", "2147483649",
          "--output", "{out}"},
         false, 1, false},
        {"finished run", {"group", "take-snapshot", "--group-ids", "2147483649", "--output", "{out}"}, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << old_content;
        std::vector<std::string> args = c.args;
        std::replace(args.begin(), args.end(), std::string("{out}"), path);
        const ProcessResult result = c.endpoint ? sim->vantel(args) : sim->vantel_raw(args);
        EXPECT_EQ(result.exit_status, c.exit_status) << result.stderr_text;
        const std::string content = read_file(path);
        if (c.replaced) {
            using Chunks = std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::string>>;
            EXPECT_EQ(chunks_by_vdisk(parse_records(content)),
                      (Chunks{{{2147483649u, 0u}, {kFirst, kSecond}}, {{2147483649u, 2u}, {kBinary}}}));
        } else {
            EXPECT_EQ(content, old_content);
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            names.push_back(entry.path().filename());
        }
        EXPECT_EQ(names, std::vector<std::string>{"keep.bin"});
    }
}

// A path where no file can be made is still an argument error of the
// command line, before anything is asked of the cluster.
TEST_F(TakeSnapshot, AnOutputThatCannotBeCreatedIsAnArgumentError) {
    const std::string path = sim->dir() + "/no-such-directory/snapshot.bin";
    sim->clear_request_log();
    const ProcessResult result =
        sim->vantel({"group", "take-snapshot", "--group-ids", "2147483649", "--output", path});
    EXPECT_EQ(result.exit_status, 1);
    // The usage line (its wrapping follows the program's path), then the message.
    const std::vector<std::string> lines = text_lines(result.stderr_text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Can't convert value " + path + " to type file for output");
    EXPECT_EQ(result.stdout_text, "To see more info run '" + std::string(vantel_bin()) +
                                      " group take-snapshot --help'\n");
    EXPECT_TRUE(sim->request_log().empty());
}

TEST(TakeSnapshotFailure, AFailedStreamKeepsTheCompleteRecordsAndFailsTheRun) {
    SimOptions options;
    options.scenario_file = scenario_path(BLOBS_SCENARIO);
    options.args = {"--fault", "127.0.1.3=http-500"};
    const SimProcess sim(options);
    const std::string path = sim.dir() + "/snapshot.bin";
    const ProcessResult result =
        sim.vantel({"--quiet", "group", "take-snapshot", "--group-ids", "2147483649", "--output", path});
    EXPECT_EQ(result.exit_status, 1);
    // The stream's session may have moved on: the page is not asked again.
    EXPECT_EQ(result.stderr_text,
              "ERROR: snapshot of GroupId# 2147483649 index 2 VSlotId# 3:1000:1001 is incomplete: "
              "No answer from host 127.0.1.3:" + std::to_string(sim.mon_port()) +
                  ": The requested URL returned error: 500; the stream cannot go on without the lost chunk\n");
    const auto records = parse_records(read_file(path));
    using Chunks = std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::string>>;
    EXPECT_EQ(chunks_by_vdisk(records), (Chunks{{{2147483649u, 0u}, {kFirst, kSecond}}}));
    std::size_t asked = 0;
    for (const auto& request : sim.request_log()) {
        asked += request.value("path", "") == "vdisk_stream" && request.value("host", "") == "127.0.1.3";
    }
    EXPECT_EQ(asked, 1u);
}

// The second answer of node 1's stream is lost on the way: asking again
// would read the session's third chunk as if it were the second, so that
// VDisk ends incomplete after its first chunk. The simulator the tool talks
// to serves no node 1 (the address is free for the proxy); a second one with
// the same cluster serves node 1's pages behind the proxy.
TEST(TakeSnapshotFailure, AStreamWhoseAnswerIsLostIsNotAskedAgain) {
    SimOptions options;
    options.scenario_file = scenario_path(BLOBS_SCENARIO);
    options.args = {"--fault", "127.0.1.1=refuse"};
    const SimProcess sim(options);
    SimOptions node_options;
    node_options.scenario_file = scenario_path(BLOBS_SCENARIO);
    const SimProcess node_sim(node_options);
    AnswerProxy proxy({.listen_address = "127.0.1.1",
                       .listen_port = sim.mon_port(),
                       .target_address = "127.0.1.1",
                       .target_port = node_sim.mon_port(),
                       .protocol = AnswerProxy::Protocol::http1,
                       .marker = "GET /vdisk_stream",
                       .occurrence = 2,
                       .loss = AnswerProxy::Loss::drop});

    const std::string path = sim.dir() + "/snapshot.bin";
    const ProcessResult result =
        sim.vantel({"--quiet", "group", "take-snapshot", "--group-ids", "2147483649", "--output", path}, kNoProxy);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(proxy.answer_lost());
    EXPECT_EQ(proxy.marker_count(), 2);
    const auto lines = lines_of(result.stderr_text);
    ASSERT_EQ(lines.size(), 1u) << result.stderr_text;
    // The proxy closed the connection when the answer began.
    EXPECT_EQ(lines[0], "ERROR: snapshot of GroupId# 2147483649 index 0 VSlotId# 1:1000:1001 is incomplete: "
                        "No answer from host 127.0.1.1:" + std::to_string(sim.mon_port()) +
                            ": Empty reply from server; the stream cannot go on without the lost chunk");
    const auto records = parse_records(read_file(path));
    using Chunks = std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::string>>;
    EXPECT_EQ(chunks_by_vdisk(records), (Chunks{{{2147483649u, 0u}, {kFirst}}, {{2147483649u, 2u}, {kBinary}}}));
    EXPECT_EQ(page_requests(node_sim, "vdisk_stream").size(), 2u);
}

TEST(TakeSnapshotGenerated, EightVDisksOfOneGroup) {
    // The generated cluster's first dynamic group is block-4-2: eight VDisks.
    const SimProcess sim;
    const ProcessResult result =
        sim.vantel({"group", "take-snapshot", "--group-ids", "2147483648", "--output", "-"});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto records = parse_records(result.stdout_text);
    const auto by_vdisk = chunks_by_vdisk(records);
    ASSERT_EQ(by_vdisk.size(), 8u);
    std::uint32_t index = 0;
    for (const auto& [key, chunks] : by_vdisk) {
        EXPECT_EQ(key, std::make_pair(2147483648u, index++));
        ASSERT_EQ(chunks.size(), 3u);
        for (std::size_t k = 0; k < chunks.size(); ++k) {
            EXPECT_NE(chunks[k].find(" chunk " + std::to_string(k) + "\n"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vantel::testing
