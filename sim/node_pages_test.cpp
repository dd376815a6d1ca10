/*
 * Exercises the monitoring pages against one small hand-written cluster. The page functions are
 * called directly, with no server in between, and their JSON is compared with values that follow
 * from the scenario text, so an edit to that text can reach several tests at once. Viewer requests
 * mostly go through the fixture's page(), which checks the status before parsing. The tablet
 * restart and group mark tests call functions that change the state, and their later checks depend
 * on the earlier calls having run.
 */
#include "sim/node_pages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/scenario.h"

namespace sim {
namespace {

using nlohmann::json;

// Nodes 1 and 2 have their own addresses, 3 and 4 share one (it answers as
// 3); node 4 is missing from every report. Group 0x80000000 has a slot on
// each of nodes 1..3; node 2 reports its slot with another generation.
const char* kNodePagesScenario = R"({
  "base_config": {
    "Node": [ {"NodeId": 1, "HostKey": {"Fqdn": "127.0.1.1", "IcPort": 19001}},
              {"NodeId": 2, "HostKey": {"Fqdn": "127.0.1.2", "IcPort": 19001}},
              {"NodeId": 4, "HostKey": {"Fqdn": "127.0.1.3", "IcPort": 19002}},
              {"NodeId": 3, "HostKey": {"Fqdn": "127.0.1.3", "IcPort": 19001}} ],
    "PDisk": [ {"NodeId": 1, "PDiskId": 1, "Path": "/dev/a", "BoxId": "1"},
               {"NodeId": 2, "PDiskId": 1, "Path": "/dev/a", "BoxId": "1"},
               {"NodeId": 3, "PDiskId": 1, "Path": "/dev/a", "BoxId": "1"},
               {"NodeId": 4, "PDiskId": 1, "Path": "/dev/a", "BoxId": "1"} ],
    "VSlot": [
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 2,
       "FailDomainIdx": 0, "Status": "READY", "Ready": true},
      {"VSlotId": {"NodeId": 2, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 2,
       "FailDomainIdx": 1, "Status": "READY", "Ready": true},
      {"VSlotId": {"NodeId": 3, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 2,
       "FailDomainIdx": 2, "Status": "ERROR"} ],
    "Group": [ {"GroupId": 2147483648, "GroupGeneration": 2, "ErasureSpecies": "mirror-3",
                "BoxId": "1", "StoragePoolId": "1"} ]
  },
  "nodes": {
    "2": {"vdisks": {"1:1000": {"VDiskState": "SyncGuidRecovery", "Replicated": false, "GroupGeneration": 1}},
          "pdisk_states": {"1": "DeviceIoError"}, "start_time": 1700000000123},
    "4": {"missing": true}
  },
  "tablets": [ {"TabletId": "72075186224037888", "Type": "DataShard", "State": "Active", "Leader": true,
                "Generation": 4, "NodeId": 2} ]
})";

// GoogleTest builds a new fixture object for each test, so the scenario is loaded afresh and a
// raised generation or a down mark in one test is not seen by another.
class NodePages : public ::testing::Test {
protected:
    ClusterState state = load_scenario_text(kNodePagesScenario);
    // The second number is the monitoring port, which the sysinfo test expects back as ":8765".
    Ports ports{2135, 8765};

    // A failed status check does not stop the test. For a status other than 200 the result is a
    // null json and the body is not parsed, because an error page need not be JSON.
    json page(std::optional<uint32_t> node, const std::string& entity, const Params& params, int expect = 200) {
        auto result = viewer_page(state, node, entity, params, ports);
        EXPECT_EQ(result.status, expect) << result.body;
        return result.status == 200 ? json::parse(result.body) : json();
    }
};

TEST_F(NodePages, BatchAnswersEveryListedNode) {
    // Any node answers for the listed ones; unknown ids are left out and a
    // missing node's report has no section.
    auto out = page(1, "pdiskinfo", {{"enums", "1"}, {"merge", "0"}, {"node_id", "2,3,4,99"}});
    // Four ids are asked for and three answered: 99 is not in the scenario, while 4 exists and
    // keeps its key although it is missing. A wrong count stops the test here, before the entries
    // are indexed.
    ASSERT_EQ(out.size(), 3u) << out;
    for (const char* id : {"2", "3"}) {
        // Tested before indexing further, since operator[] on a non-const json adds an absent key
        // as null instead of failing.
        ASSERT_TRUE(out[id].contains("PDiskStateInfo")) << id;
        ASSERT_EQ(out[id]["PDiskStateInfo"].size(), 1u);
        EXPECT_EQ(out[id]["PDiskStateInfo"][0]["NodeId"], std::stoi(id));
    }
    // Compared as a whole: the report has to be an empty object, not null and not an object with
    // an empty section.
    EXPECT_EQ(out["4"], json::object());
    // Node 2 gets its state from "pdisk_states" in the scenario; node 3 has no such entry and
    // shows the default.
    EXPECT_EQ(out["2"]["PDiskStateInfo"][0]["State"], "DeviceIoError");
    EXPECT_EQ(out["3"]["PDiskStateInfo"][0]["State"], "Normal");
    // The controller's address (no node) answers batches too.
    EXPECT_EQ(page(std::nullopt, "pdiskinfo", {{"merge", "0"}, {"node_id", "1"}}).size(), 1u);
}

TEST_F(NodePages, NodeZeroIsTheAnsweringNode) {
    struct Case {
        std::optional<uint32_t> node;
        int status;
        // Only zero or non-zero matters below: whether the section is there at all, not how long
        // it is.
        size_t entries;
    };
    // Node 3 answers for the shared address; node 4 (missing) has no section.
    const std::vector<std::pair<const char*, Case>> cases = {
        {"node 1", {1, 200, 1}}, {"node 3", {3, 200, 1}}, {"missing node 4", {4, 200, 0}}, {"no node", {std::nullopt, 404, 0}}};
    for (const auto& [name, c] : cases) {
        auto result = viewer_page(state, c.node, "sysinfo", {{"node_id", "0"}, {"enums", "1"}}, ports);
        EXPECT_EQ(result.status, c.status) << name;
        // The 404 case ends here, as its body is not expected to be JSON.
        if (c.status != 200) continue;
        auto out = json::parse(result.body);
        EXPECT_EQ(out.contains("SystemStateInfo"), c.entries != 0) << name;
        if (c.entries) {
            EXPECT_EQ(out["SystemStateInfo"][0]["NodeId"], *c.node) << name;
        }
    }
    // Node 4 stands before node 3 in the scenario's list and has the same Fqdn, so this also shows
    // that list order does not decide who answers.
    EXPECT_EQ(node_for_address(state, "127.0.1.3"), 3u);
}

// With no node_id the answering node plays no part: the first request comes from no node's address
// and still finds the tablet on node 2.
TEST_F(NodePages, WithoutNodeListTheClusterAnswers) {
    auto out = page(std::nullopt, "tabletinfo", {{"enums", "1"}});
    ASSERT_EQ(out["TabletStateInfo"].size(), 1u);
    const auto& t = out["TabletStateInfo"][0];
    // The id is expected as text. At this size, above 2^53, a JSON reader that keeps numbers as
    // doubles could round it.
    EXPECT_EQ(t["TabletId"], "72075186224037888");
    EXPECT_EQ(t["Type"], "DataShard");
    EXPECT_EQ(t["State"], "Active");
    EXPECT_EQ(t["Leader"], true);
    EXPECT_EQ(t["Generation"], 4);
    EXPECT_EQ(t["NodeId"], 2);
    // Merged form of a node list: one section, missing node left out.
    out = page(1, "pdiskinfo", {{"node_id", "1,2,4"}});
    // Three nodes are listed with one PDisk each; node 4 adds nothing, which leaves two entries.
    EXPECT_EQ(out["PDiskStateInfo"].size(), 2u);
}

TEST_F(NodePages, VDisksFollowTheControllerUnlessTheNodeSaysOtherwise) {
    auto out = page(1, "vdiskinfo", {{"enums", "1"}, {"merge", "0"}, {"node_id", "1,2,3"}});
    struct Expect {
        const char* node;
        const char* state;
        bool replicated;
        int generation;
    };
    // Node 1's slot is READY and shows as OK; node 3's ERROR shows as PDiskError; both keep the
    // controller's generation 2. Node 2's slot is READY for the controller as well, but the
    // "vdisks" entry of the node itself wins, with its own state, replication flag and generation
    // 1.
    for (const auto& e : std::vector<Expect>{{"1", "OK", true, 2}, {"2", "SyncGuidRecovery", false, 1},
                                             {"3", "PDiskError", false, 2}}) {
        ASSERT_EQ(out[e.node]["VDiskStateInfo"].size(), 1u) << e.node;
        const auto& v = out[e.node]["VDiskStateInfo"][0];
        EXPECT_EQ(v["PDiskId"], 1) << e.node;
        EXPECT_EQ(v["VDiskSlotId"], 1000) << e.node;
        EXPECT_EQ(v["VDiskState"], e.state) << e.node;
        EXPECT_EQ(v["Replicated"], e.replicated) << e.node;
        EXPECT_EQ(v["GroupGeneration"], e.generation) << e.node;
        // The generation appears twice in an entry, and both places must follow the node's
        // override.
        EXPECT_EQ(v["VDiskId"]["GroupGeneration"], e.generation) << e.node;
        EXPECT_EQ(v["VDiskId"]["GroupID"], 2147483648u) << e.node;
        // The scenario numbers fail domains from 0 in node order, so node 3 has domain 2.
        EXPECT_EQ(v["VDiskId"]["Domain"], std::stoi(e.node) - 1) << e.node;
    }
}

TEST_F(NodePages, EnumsSelectNamesOrNumbers) {
    auto names = page(1, "vdiskinfo", {{"node_id", "0"}, {"enums", "1"}});
    auto numbers = page(1, "vdiskinfo", {{"node_id", "0"}, {"enums", "0"}});
    EXPECT_EQ(names["VDiskStateInfo"][0]["VDiskState"], "OK");
    // Only the type is checked for enums=0; the PDisk check below pins an actual number.
    EXPECT_TRUE(numbers["VDiskStateInfo"][0]["VDiskState"].is_number());
    // Leaves enums out altogether, which must give the same form as enums=0.
    auto pdisk = page(1, "pdiskinfo", {{"node_id", "0"}});
    EXPECT_EQ(pdisk["PDiskStateInfo"][0]["State"], 10);  // Normal
}

TEST_F(NodePages, SystemInfoGivesMonitoringEndpoint) {
    auto out = page(2, "sysinfo", {{"node_id", "0"}, {"enums", "1"}});
    const auto& s = out["SystemStateInfo"][0];
    EXPECT_EQ(s["Host"], "127.0.1.2");
    // Given as a number in the scenario, but expected as text on the page.
    EXPECT_EQ(s["StartTime"], "1700000000123");
    // Stays false both when there is no "http-mon" endpoint and when its address is not the
    // configured port.
    bool found = false;
    for (const auto& e : s["Endpoints"])
        if (e["Name"] == "http-mon") found = e["Address"] == ":8765";
    EXPECT_TRUE(found) << s;
}

// Each node holds one slot of the group, yet its report must list all three VDisks of it. Node 3
// reports the group too, although its own slot is in ERROR.
TEST_F(NodePages, GroupInfoOnNodesHoldingTheGroup) {
    auto out = page(1, "bsgroupinfo", {{"enums", "1"}, {"merge", "0"}, {"node_id", "1,3"}});
    for (const char* id : {"1", "3"}) {
        ASSERT_EQ(out[id]["BSGroupStateInfo"].size(), 1u) << id;
        const auto& g = out[id]["BSGroupStateInfo"][0];
        EXPECT_EQ(g["GroupID"], 2147483648u);
        EXPECT_EQ(g["GroupGeneration"], 2);
        EXPECT_EQ(g["VDiskIds"].size(), 3u);
    }
}

TEST_F(NodePages, BadRequests) {
    page(1, "nosuchpage", {}, 404);
    // One malformed item rejects the whole list; node 1 is not answered on its own.
    page(1, "sysinfo", {{"node_id", "1,x"}}, 400);
    // The 0 stands for the answering node, and there is none here, so the request fails even
    // though node 1 exists.
    page(std::nullopt, "sysinfo", {{"node_id", "0,1"}}, 404);
}

TEST_F(NodePages, RestartRaisesTabletGeneration) {
    auto result = tablets_page(state, {{"RestartTabletID", "72075186224037888"}});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(state.tablets[0].generation, 5u);
    // No tablet has id 1. The generation must stay at 5, which shows that an unknown id does not
    // restart some other tablet.
    tablets_page(state, {{"RestartTabletID", "1"}});
    EXPECT_EQ(state.tablets[0].generation, 5u);
}

TEST_F(NodePages, GroupDownMarks) {
    // Parses the body whatever the status, so refusals must be JSON as well, with an "Error"
    // member.
    auto call = [&](const Params& params) { return json::parse(controller_app_page(state, params).body); };
    const std::string g = "2147483648";
    struct Step {
        Params params;
        json expect;
    };
    // The steps share one state and must run in this order. Setting with persist=1 raises both
    // marks; clearing with persist=0 then lowers only "Down", and the closing GetDown shows that
    // "PersistedDown" outlives it.
    const std::vector<Step> steps = {
        {{{"page", "GetDown"}, {"group", g}}, {{"GroupId", 2147483648u}, {"Down", false}, {"PersistedDown", false}}},
        {{{"page", "SetDown"}, {"group", g}, {"down", "1"}, {"persist", "0"}},
         {{"GroupId", 2147483648u}, {"Down", true}, {"PersistedDown", false}}},
        {{{"page", "SetDown"}, {"group", g}, {"down", "1"}, {"persist", "1"}},
         {{"GroupId", 2147483648u}, {"Down", true}, {"PersistedDown", true}}},
        {{{"page", "SetDown"}, {"group", g}, {"down", "0"}, {"persist", "0"}},
         {{"GroupId", 2147483648u}, {"Down", false}, {"PersistedDown", true}}},
        {{{"page", "GetDown"}, {"group", g}}, {{"GroupId", 2147483648u}, {"Down", false}, {"PersistedDown", true}}},
    };
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(call(steps[i].params), steps[i].expect) << i;
    EXPECT_TRUE(call({{"page", "SetDown"}, {"group", "5"}, {"down", "1"}}).contains("Error"));
    // The group exists here, so the refusal is due to down=2 alone.
    EXPECT_TRUE(call({{"page", "SetDown"}, {"group", g}, {"down", "2"}}).contains("Error"));
}

}  // namespace
}  // namespace sim
