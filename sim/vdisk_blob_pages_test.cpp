/*
 * Checks the blob pages and their scenario keys against a small two-node cluster. The fixture
 * loads the scenario and its helpers send requests through vdisk_blob_page(), as a node would
 * receive them. The tests cover the id range, the node and parameter checks, stream sessions,
 * generated content, and finally loading and dumping the scenario keys. Stream positions live in
 * the fixture's state, so the order of requests within a test matters.
 */
#include "sim/vdisk_blob_pages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/scenario.h"

namespace sim {
namespace {

using nlohmann::json;

// Group 0x80000000 has a slot on nodes 1 and 2. Node 1's VDisk holds three
// blobs and streams two chunks; node 2's sets nothing and is generated.
// Group 0x80000001 has one slot on node 1 whose stream fails.
const char* kBlobPagesScenario = R"({
  "base_config": {
    "Node": [ {"NodeId": 1, "HostKey": {"Fqdn": "127.0.1.1"}}, {"NodeId": 2, "HostKey": {"Fqdn": "127.0.1.2"}} ],
    "PDisk": [ {"NodeId": 1, "PDiskId": 1, "BoxId": "1"}, {"NodeId": 2, "PDiskId": 1, "BoxId": "1"} ],
    "VSlot": [
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "FailDomainIdx": 0},
      {"VSlotId": {"NodeId": 2, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "FailDomainIdx": 1},
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1001}, "GroupId": 2147483649} ],
    "Group": [ {"GroupId": 2147483648, "ErasureSpecies": "mirror-3", "BoxId": "1", "StoragePoolId": "1"},
               {"GroupId": 2147483649, "ErasureSpecies": "none", "BoxId": "1", "StoragePoolId": "1"} ]
  },
  "nodes": {
    "1": {"vdisks": {
      "1:1000": {"blobs": [ {"id": "[1:2:3]", "status": "Keep", "ingress": 1},
                            {"id": "[1:10:0]", "status": "Keep", "ingress": "x"},
                            {"id": "[2:0:0]", "status": "DoNotKeep", "ingress": null} ],
                 "stream": ["AAEC", "aGk="]},
      "1:1001": {"stream": "ERROR"} }}
  }
})";

class BlobPages : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so sessions used in one test do not carry
    // over to another.
    ClusterState state = load_scenario_text(kBlobPagesScenario);

    PageResult getblob(uint32_t node, const std::string& from, const std::string& to) {
        const std::string id = std::to_string(node);
        return vdisk_blob_page(state, node, "vdisk/json/getblob",
                               {{"node_id", id}, {"pdisk_id", "1"}, {"vslot_id", "1000"}, {"from", from}, {"to", to},
                                {"internals", "yes"}});
    }
    PageResult stream(uint32_t node, const std::string& slot, const std::string& session) {
        return vdisk_blob_page(state, node, "vdisk_stream",
                               {{"pdiskId", "1"}, {"vdiskSlotId", slot}, {"sessionId", session}});
    }
};

TEST_F(BlobPages, GetblobListsTheBlobsInTheRangeByValue) {
    // "[1:10:0]" sorts before "[1:2:3]" as text, but after it as an id.
    const PageResult page = getblob(1, "[1:2:0]", "[1:10:0]");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(json::parse(page.body),
              json::parse(R"({"logoblobs": [{"id": "[1:2:3]", "status": "Keep", "ingress": 1},
                                            {"id": "[1:10:0]", "status": "Keep", "ingress": "x"}]})"));
    // Nothing stored begins with 3 or more, and the page still answers with an empty list rather
    // than leaving the key out.
    EXPECT_EQ(json::parse(getblob(1, "[3:0:0]", "[4:0:0]").body), json::parse(R"({"logoblobs": []})"));
}

TEST_F(BlobPages, PagesAnswerOnlyOnTheSlotsNode) {
    // The parameters describe a real slot of node 1, but node 2 is the one asked.
    EXPECT_EQ(vdisk_blob_page(state, 2, "vdisk/json/getblob",
                              {{"node_id", "1"}, {"pdisk_id", "1"}, {"vslot_id", "1000"}, {"from", "[1]"}, {"to", "[1]"}})
                  .status,
              404);
    EXPECT_EQ(stream(2, "1001", "s").status, 404);  // slot 1001 is on node 1
    // Here the slot is found, so the unreadable bound is what decides the status.
    EXPECT_EQ(getblob(1, "not an id", "[1]").status, 400);
}

TEST_F(BlobPages, StreamsHandOutChunksPerSession) {
    // The explicit length 3 is needed because the first byte is zero and would otherwise end the
    // text at once. The two empty entries check that a finished session stays finished.
    const std::vector<std::string> expected = {std::string("\x00\x01\x02", 3), "hi", "", ""};
    for (const std::string& chunk : expected) {
        EXPECT_EQ(stream(1, "1000", "a").body, chunk);
    }
    // Another session starts from the beginning.
    EXPECT_EQ(stream(1, "1000", "b").body, expected[0]);
    // Asked twice to show that the error does not turn into an empty answer, as a finished stream
    // would.
    EXPECT_EQ(stream(1, "1001", "a").body, "ERROR");
    EXPECT_EQ(stream(1, "1001", "a").body, "ERROR");
}

TEST_F(BlobPages, GeneratedContentIsFixedPerVDisk) {
    // A second state from the same text has its own sessions. Reading both side by side, under
    // different session ids, shows that the chunks depend on neither.
    ClusterState again = load_scenario_text(kBlobPagesScenario);
    std::vector<std::string> chunks;
    // The loop ends at the first empty body; generated chunks begin with a text line, so none of
    // them is empty.
    for (std::string chunk; !(chunk = stream(2, "1000", "s").body).empty();) {
        EXPECT_EQ(chunk, vdisk_blob_page(again, 2, "vdisk_stream",
                                         {{"pdiskId", "1"}, {"vdiskSlotId", "1000"}, {"sessionId", "t"}})
                             .body);
        chunks.push_back(chunk);
    }
    // Fails if the loop stopped at once or after one chunk, when it would have compared too
    // little.
    EXPECT_GE(chunks.size(), 2u);

    // "[0]" sorts below the generated ids, and the upper bound is the largest 64-bit number, above
    // their tablet numbers, so the range takes in all of them.
    const json blobs = json::parse(getblob(2, "[0]", "[18446744073709551615]").body)["logoblobs"];
    ASSERT_FALSE(blobs.empty());
    // Each generated blob is found again by its own id.
    for (const auto& blob : blobs) {
        const std::string id = blob["id"];
        // One id can serve as both bounds because the range includes its ends; the blobs differ in
        // step, so exactly one matches.
        EXPECT_EQ(json::parse(getblob(2, id, id).body)["logoblobs"], json::array({blob}));
    }
}

TEST(BlobScenarioKeys, RoundTripAndRefusals) {
    const ClusterState state = load_scenario_text(kBlobPagesScenario);
    const json dumped = json::parse(dump_scenario_text(state))["nodes"]["1"]["vdisks"];
    const json original = json::parse(kBlobPagesScenario)["nodes"]["1"]["vdisks"];
    // Compared as parsed JSON, so key order and spacing in the dumped text do not matter.
    EXPECT_EQ(dumped["1:1000"]["blobs"], original["1:1000"]["blobs"]);
    EXPECT_EQ(dumped["1:1000"]["stream"], original["1:1000"]["stream"]);
    EXPECT_EQ(dumped["1:1001"]["stream"], "ERROR");

    // In order: a text other than "ERROR", an item that is not base64, an item that is not a text,
    // an id without brackets, and an object in place of a list.
    const std::vector<std::pair<std::string, json>> malformed = {
        {"stream", "nope"}, {"stream", json::array({"***"})}, {"stream", json::array({1})},
        {"blobs", json::array({{{"id", "abc"}}})}, {"blobs", json::object()},
    };
    for (const auto& [key, value] : malformed) {
        SCOPED_TRACE(value.dump());
        VDiskBlobContent content;
        EXPECT_THROW(parse_vdisk_blob_key(key, value, "at", content), std::invalid_argument);
    }
    VDiskBlobContent content;
    // A key that is not a blob key is declined through the return value, not by a throw.
    EXPECT_FALSE(parse_vdisk_blob_key("VDiskState", "OK", "at", content));
}

}  // namespace
}  // namespace sim
