// The record of groups beyond their failure model: what puts a group there,
// what does not, and how it reads back.
#include "sim/health_history.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sim/config_service.h"
#include "sim/controller/test_fixture.h"
#include "sim/node_restart.h"
#include "sim/scenario.h"

namespace sim {
namespace {

using nlohmann::json;
using namespace ctl::testing;

// A mirror-3 group over four racks: it keeps its data with one fail domain
// down, not with two.
class HealthHistoryTest : public ::testing::Test {
protected:
    // f.state stays as built here, and the tests work on the copy in `shared`, so a test can go
    // back to the start by copying again.
    void SetUp() override {
        f.add_racks(4);
        group = f.add_group(f.add_pool("m3", "mirror-3"), pdisks_on_nodes(1, 4));
        f.add_pdisk(1, 1001);  // room to move the VDisk of the first rack
        f.options.replication_ms = 60'000;
        shared.state = f.state;
    }

    // Uses the fixture's options, so the replication time of 60 seconds applies to each request.
    TConfigResponse send(const TConfigRequest& request) { return handle_config_request(shared, request, f.options); }

    // The fixture has a single group, so its record is the only entry. It is returned by value
    // because `history` is local.
    json group_record() {
        const json history = health_history_json(shared.state);
        EXPECT_EQ(history["Groups"].size(), 1u);
        return history["Groups"].at(0);
    }

    // With one group the domain index alone picks the VSlot. The reference points into
    // shared.state and must not be kept across a request or a reset.
    const TBaseConfig::TVSlot& member(uint32_t domain) {
        for (const auto& slot : shared.state.base.vslot())
            if (slot.faildomainidx() == domain) return slot;
        throw std::logic_error("no member");
    }

    Fixture f;
    SharedState shared;
    uint32_t group = 0;
};

// `beyond` is the expected answer for both "now" and "ever", as the record is read straight after
// the request, before any replication could finish.
TEST_F(HealthHistoryTest, OnlyChangesThatLoseDataAreRecorded) {
    struct Case {
        std::string name;
        std::function<void(TConfigRequest&)> build;
        bool beyond;
    };
    // The lambdas run inside the loop, after the state is reset, so member() looks up VSlots of
    // the current copy.
    const std::vector<Case> cases = {
        {"one wipe", [&](TConfigRequest& r) { add_wipe(r, member(0)); }, false},
        {"two wipes refused by the checks",
         [&](TConfigRequest& r) {
             // Either wipe alone would be harmless; together they take two fail domains, so the
             // checks refuse the request and nothing is recorded.
             add_wipe(r, member(0));
             add_wipe(r, member(1));
         },
         false},
        {"two wipes with the checks overridden",
         [&](TConfigRequest& r) {
             // Both overrides are set, so the request goes through and the group really loses two
             // fail domains.
             r.set_ignoregroupfailmodelchecks(true);
             r.set_ignoredegradedgroupschecks(true);
             add_wipe(r, member(0));
             add_wipe(r, member(1));
         },
         true},
        {"two wipes overridden but rolled back",
         [&](TConfigRequest& r) {
             // The wipes pass the checks as in the case before, but the rollback discards them, so
             // the health record must not keep a trace.
             r.set_rollback(true);
             r.set_ignoregroupfailmodelchecks(true);
             r.set_ignoredegradedgroupschecks(true);
             r.set_ignoredegradedgroupschecks(true);
             add_wipe(r, member(0));
             add_wipe(r, member(1));
         },
         false},
        {"read-only VDisks keep their data",
         [&](TConfigRequest& r) {
             r.set_ignoregroupfailmodelchecks(true);
             r.set_ignoredegradedgroupschecks(true);
             // Three of the four members turn read-only. If that counted as an outage the group
             // would be far beyond its failure model, so the expected false shows that it does
             // not.
             add_read_only(r, member(0), true);
             add_read_only(r, member(1), true);
             add_read_only(r, member(2), true);
         },
         false},
        {"an evict and a wipe overridden",
         [&](TConfigRequest& r) {
             r.set_ignoregroupfailmodelchecks(true);
             r.set_ignoredegradedgroupschecks(true);
             // The moved VDisk starts without its data, so its domain is missing just as if wiped,
             // and the wipe of domain 1 makes it two.
             add_reassign(r, group, 1, 0, 0);
             add_wipe(r, member(1));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shared.state = f.state;
        TConfigRequest request;
        c.build(request);
        // The reply is not checked, because some rows are meant to be refused.
        send(request);
        const json record = group_record();
        EXPECT_EQ(record["GroupId"], group);
        EXPECT_EQ(record["EverBeyondFailModel"], c.beyond);
        EXPECT_EQ(record["BeyondFailModel"], c.beyond);
        EXPECT_EQ(record["BeyondAt"].size(), c.beyond ? 1u : 0u);
    }
}

// Follows one fall through recovery and then through the scenario form.
TEST_F(HealthHistoryTest, RecoveryIsRecordedAndTheFallRemembered) {
    TConfigRequest request;
    request.set_ignoregroupfailmodelchecks(true);
    request.set_ignoredegradedgroupschecks(true);
    add_wipe(request, member(0));
    add_wipe(request, member(1));
    // An assertion that stops the test, since the next line needs a recorded fall to read.
    ASSERT_TRUE(send(request).success());
    const TimeMs fell = group_record()["BeyondAt"][0];

    // Half of the 60,000 ms replication time has passed, so the wiped VDisks are still not ready.
    refresh_state(shared.state, f.options, fell + 30'000);
    EXPECT_TRUE(group_record()["BeyondFailModel"]);
    // At exactly 60,000 ms replication counts as finished, and the recovery carries the time
    // passed to this refresh.
    refresh_state(shared.state, f.options, fell + 60'000);
    const json record = group_record();
    EXPECT_FALSE(record["BeyondFailModel"]);
    EXPECT_TRUE(record["EverBeyondFailModel"]);
    EXPECT_EQ(record["RecoveredAt"], json::array({fell + 60'000}));

    // The scenario form carries it over a dump and a load.
    const ClusterState loaded = load_scenario_text(dump_scenario_text(shared.state));
    // The whole report is compared, so flags and both lists of times must survive the round trip.
    EXPECT_EQ(health_history_json(loaded), health_history_json(shared.state));
}

// Node 1 alone takes one fail domain, which mirror-3 bears. One second later node 2 goes while
// node 1 is still out, so the fall is dated 6000, the second restart.
TEST_F(HealthHistoryTest, RestartsCountLikeAnyOtherOutage) {
    restart_node(shared.state, f.options, 1, 5000);
    EXPECT_FALSE(group_record()["EverBeyondFailModel"]);
    restart_node(shared.state, f.options, 2, 6000);
    EXPECT_EQ(group_record()["BeyondAt"], json::array({6000}));
}

// Two PDisks in different racks fail in the scenario text itself, with no request to cause it.
// Loading has no earlier moment to name, so the fall is dated to the start of the simulation.
TEST_F(HealthHistoryTest, AScenarioBeyondItsFailureModelIsRecordedAtLoad) {
    json scenario = json::parse(dump_scenario_text(shared.state));
    scenario["nodes"]["1"]["pdisk_states"]["1000"] = "DeviceIoError";
    scenario["nodes"]["2"]["pdisk_states"]["1000"] = "DeviceIoError";
    const ClusterState loaded = load_scenario_text(scenario.dump());
    EXPECT_EQ(health_history_json(loaded)["Groups"][0]["BeyondAt"], json::array({loaded.sim_start}));
}

}  // namespace
}  // namespace sim
