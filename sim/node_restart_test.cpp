// Node restarts through the test hook: a new start time in "sysinfo", and
// the node's VDisks not OK, then OK but replicating, then replicated.
#include "sim/node_restart.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/controller/test_fixture.h"
#include "sim/http_server.h"

namespace sim {
namespace {

using nlohmann::json;
using namespace ctl::testing;

// One mirror-3 group on a generated cluster. The tests count on its member (0, 1) being the slot
// on node 2, the node they restart, and on member (0, 0) being elsewhere.
class NodeRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        f.add_racks(4);
        group = f.add_group(f.add_pool("m3", "mirror-3"), pdisks_on_nodes(1, 4));
        // The stage times in the replication test follow from this value: 250 ms of initialising,
        // then 750 ms of replicating.
        f.options.replication_ms = 1000;
    }

    // Asks with node_id=0 and the wanted node as the answering one, so the section is at the top
    // level of the result.
    json report(const std::string& entity, uint32_t node) {
        const auto page = viewer_page(f.state, node, entity, {{"node_id", "0"}, {"enums", "1"}}, {2135, 8765});
        EXPECT_EQ(page.status, 200) << page.body;
        return json::parse(page.body);
    }

    // at() throws when the section is absent or empty, where operator[] would quietly give null.
    json node2_vdisk() { return report("vdiskinfo", 2)["VDiskStateInfo"].at(0); }

    Fixture f;
    uint32_t group = 0;
};

TEST_F(NodeRestartTest, VDisksComeBackThroughReplication) {
    restart_node(f.state, f.options, 2, f.now);
    EXPECT_EQ(report("sysinfo", 2)["SystemStateInfo"][0]["StartTime"], std::to_string(f.now));
    // Nodes of the fixture start at time 1, so an unchanged "1" means that node 1 was not
    // restarted.
    EXPECT_EQ(report("sysinfo", 1)["SystemStateInfo"][0]["StartTime"], "1");

    struct Stage {
        // Counted from the stage before: 0, 250 and 750 put the checks at 0, 250 and 1000 ms after
        // the restart.
        TimeMs after;
        const char* status;
        const char* state;
        bool replicated;
    };
    // The first quarter initialising, the rest replicating.
    for (const Stage& stage : {Stage{0, "INIT_PENDING", "Initial", false}, Stage{250, "REPLICATING", "OK", false},
                               Stage{750, "READY", "OK", true}}) {
        SCOPED_TRACE(stage.status);
        f.advance(stage.after);
        // The controller's status and the node's own page are checked at the same moment. The page
        // says "OK" for both REPLICATING and READY, so only "Replicated" tells these two apart
        // there.
        EXPECT_EQ(f.member(group, 0, 1)->status(), stage.status);
        EXPECT_EQ(node2_vdisk()["VDiskState"], stage.state);
        EXPECT_EQ(node2_vdisk()["Replicated"], stage.replicated);
        // Other nodes did not restart.
        EXPECT_EQ(f.member(group, 0, 0)->status(), "READY");
    }
}

TEST_F(NodeRestartTest, StartTimeAlwaysMovesOn) {
    restart_node(f.state, f.options, 2, f.now);
    // The clock has not moved since the first restart, so the new start time has to come from the
    // previous one plus 1.
    restart_node(f.state, f.options, 2, f.now);
    EXPECT_EQ(report("sysinfo", 2)["SystemStateInfo"][0]["StartTime"], std::to_string(f.now + 1));
}

TEST_F(NodeRestartTest, PageRestartsTheNodeAtTheAddress) {
    SharedState shared;
    shared.state = f.state;
    ServeContext ctx;
    ctx.shared = &shared;
    ctx.config = f.options;

    const auto answer = answer_http(ctx, "node-3.test", "POST", "/sim/restart", std::nullopt, "");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(json::parse(answer.body)["NodeId"], 3);
    EXPECT_GT(shared.state.nodes.at(3).start_time, 1u);
    EXPECT_EQ(shared.state.nodes.at(2).start_time, 1u);

    // This address belongs to no node: without a name there is nothing to restart, while the next
    // request succeeds because it names node 4.
    EXPECT_EQ(answer_http(ctx, "127.0.0.1", "POST", "/sim/restart", std::nullopt, "").status, 404);
    EXPECT_EQ(answer_http(ctx, "127.0.0.1", "POST", "/sim/restart?node_id=4", std::nullopt, "").status, 200);
    EXPECT_GT(shared.state.nodes.at(4).start_time, 1u);
    EXPECT_EQ(answer_http(ctx, "node-3.test", "GET", "/sim/restart", std::nullopt, "").status, 405);

    // A node id that is not a plain 32-bit number restarts nothing (4294967297
    // would be node 1 once cut to 32 bits).
    const auto node1_start = shared.state.nodes.at(1).start_time;
    // Too large, trailing letter, sign, leading blank and empty. As the address is no node's, an
    // ignored parameter would give 404; the 400 shows that the value was read and refused, the
    // empty one included.
    for (const char* bad : {"4294967297", "1x", "-1", " 1", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(answer_http(ctx, "127.0.0.1", "POST", std::string("/sim/restart?node_id=") + bad, std::nullopt, "")
                      .status,
                  400);
    }
    EXPECT_EQ(shared.state.nodes.at(1).start_time, node1_start);
}

}  // namespace
}  // namespace sim
