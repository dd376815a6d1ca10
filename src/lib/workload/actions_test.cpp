/*
 * Checks which actions build_actions offers, and in what order, on a small made-up cluster. The
 * fixture owns the base config, the switches, the round view and a set of forbidden slots that the
 * gate looks up. A test changes these first and then builds the list, comparing either the full
 * summary() text, the action labels alone or the candidates themselves. restart_nodes and pick are
 * also tested directly, without the fixture.
 */
#include "lib/workload/actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/workload/workload_test_support.h"

namespace vantel {
namespace {

// A mirror-3 group on nodes 1..4 (slots 1000..1003) and a static group on node 9.
class BuildActionsTest : public ::testing::Test {
protected:
    BuildActionsTest() {
        testing::add_test_group(base, 0x80000000u, "mirror-3", 1, {0, 1, 2, 3});
        testing::add_test_group(base, 7, "mirror-3", 9, {0});
        // The view points at the fixture's own config, so a later change to base shows in the next
        // build.
        round.base = &base;
        // By start time the nodes run 2, 4, 3, 1, so the older half is 2 and 4.
        round.start_times = std::map<std::uint32_t, std::int64_t>{{1, 400}, {2, 100}, {3, 300}, {4, 200}};
        // The lambda captures this and reads forbidden when called, so tests can fill the set
        // after construction.
        round.can_act = [this](const VSlotId& slot) { return !forbidden.contains(slot); };
    }

    // "label" for plain actions, "label: first candidate, ..." for grouped ones.
    std::vector<std::string> summary() const {
        std::vector<std::string> out;
        for (const WorkloadAction& action : build_actions(switches, round)) {
            std::string text = action.label;
            if (action.grouped) {
                text += ":";
                for (const Candidate& c : action.candidates) text += " " + c.label + ";";
            } else {
                // These have to be EXPECT checks: the fatal ASSERT macros cannot be used in a
                // function that returns a value.
                EXPECT_EQ(action.candidates.size(), 1u);
                EXPECT_EQ(action.candidates.front().label, action.label);
            }
            out.push_back(text);
        }
        return out;
    }

public:
    // Public because the setup lambdas of SwitchesAndLimits sit in a class derived from this one,
    // and C++ gives such a class no access to protected members through a BuildActionsTest
    // reference.
    NSorvanBlobStorage::TBaseConfig base;
    WorkloadSwitches switches;
    RoundView round;
    std::set<VSlotId> forbidden;
};

// With no recent restart and restarts enabled, the VDisk actions stay closed, so "restart" is the
// whole list.
TEST_F(BuildActionsTest, WithoutARecentRestartOnlyTheOlderHalfMayRestart) {
    // Start times 100 (node 2) and 200 (node 4) are the older half of four.
    EXPECT_EQ(summary(), (std::vector<std::string>{
                             "restart: restart node with id: 2; restart node with id: 4;"}));
}

TEST_F(BuildActionsTest, AfterARestartVDisksMayBeDisturbedWhereTheGateAllows) {
    // One restart is above 0, which opens the VDisk actions, and below 3, which keeps restarts on
    // offer.
    round.recent_restarts = 1;
    // Only slot 1000 passes the gate. Slot 1003 is both forbidden and read-only, so its
    // un-readonly entry shows that the gate is not asked.
    forbidden = {{2, 1, 1001}, {3, 1, 1002}, {4, 1, 1003}};
    round.read_only = {{4, 1, 1003}};
    EXPECT_EQ(summary(),
              (std::vector<std::string>{
                  "evict: evict vslot id: (1, 1, 1000), vdisk id: [80000000:0:0:0];",
                  "wipe: wipe vslot id: (1, 1, 1000), vdisk id: [80000000:0:0:0];",
                  "readonly: readonly vslot id: (1, 1, 1000), vdisk id: [80000000:0:0:0];",
                  // A read-only VDisk may always be set back, gate or not.
                  "un-readonly: un-readonly vslot id: (4, 1, 1003), vdisk id: [80000000:0:3:0];",
                  "restart: restart node with id: 2; restart node with id: 4;",
              }));
}

TEST_F(BuildActionsTest, SwitchesAndLimits) {
    struct Case {
        std::string name;
        std::function<void(BuildActionsTest&)> setup;
        std::vector<std::string> labels;  // action labels in order
    };
    const std::vector<Case> cases = {
        {"restarts disabled open the VDisk actions",
         [](BuildActionsTest& t) { t.switches.disable_restarts = true; }, {"evict", "wipe", "readonly"}},
        {"each VDisk action has its switch",
         [](BuildActionsTest& t) {
             // Disabling restarts opens the VDisk actions without a recent restart and also
             // removes "restart" from the list.
             t.switches.disable_restarts = t.switches.disable_evicts = t.switches.disable_wipes = true;
         },
         {"readonly"}},
        {"no readonly, no un-readonly either",
         [](BuildActionsTest& t) {
             t.switches.disable_restarts = t.switches.disable_readonly = true;
             // Without a read-only slot the missing "un-readonly" would prove nothing.
             t.round.read_only = {{1, 1, 1000}};
         },
         {"evict", "wipe"}},
        {"three recent restarts stop restarts and keys",
         [](BuildActionsTest& t) {
             // 3 equals kMaxRecentRestarts and the comparison is strict, so keys and restarts both
             // drop out, while the VDisk actions stay open.
             t.round.recent_restarts = 3;
             t.switches.enable_pdisk_key_changes = true;
         },
         {"evict", "wipe", "readonly"}},
        {"two recent restarts do not",
         [](BuildActionsTest& t) {
             t.round.recent_restarts = 2;
             t.switches.disable_evicts = t.switches.disable_wipes = t.switches.disable_readonly = true;
         },
         {"restart"}},
        {"no start times, no restarts", [](BuildActionsTest& t) { t.round.start_times.reset(); }, {}},
        {"a single storage node has no older half",
         [](BuildActionsTest& t) {
             // One node halves to 0, so restart_nodes returns nothing and the key switch has no
             // node to act on.
             t.round.start_times = std::map<std::uint32_t, std::int64_t>{{1, 5}};
             t.switches.enable_pdisk_key_changes = true;
         },
         {}},
        {"keys for the older half, before the restarts",
         [](BuildActionsTest& t) { t.switches.enable_pdisk_key_changes = true; },
         {"add new pdisk key to node with id: 2", "add new pdisk key to node with id: 4", "restart"}},
        {"keys without restarts",
         [](BuildActionsTest& t) {
             t.switches.enable_pdisk_key_changes = true;
             t.switches.disable_restarts = true;
             t.switches.disable_evicts = t.switches.disable_wipes = t.switches.disable_readonly = true;
         },
         {"add new pdisk key to node with id: 2", "add new pdisk key to node with id: 4"}},
        {"tablet killers come first",
         [](BuildActionsTest& t) {
             t.switches.enable_kill_tablets = t.switches.enable_kill_blob_depot = true;
             // Dropping the start times removes the restart group, leaving just the two kill
             // actions.
             t.round.start_times.reset();
         },
         {"kill tablet", "kill blob depot"}},
        {"no slot passes the gate",
         [](BuildActionsTest& t) {
             t.switches.disable_restarts = true;
             t.forbidden = {{1, 1, 1000}, {2, 1, 1001}, {3, 1, 1002}, {4, 1, 1003}};
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildActionsTest& t = *this;
        // One fixture object serves all cases, so whatever a setup may change is put back first. A
        // setup that touches another field, such as base, needs a reset for it here, or its change
        // leaks into the next case.
        switches = {};
        round.recent_restarts = 0;
        round.read_only.clear();
        round.start_times = std::map<std::uint32_t, std::int64_t>{{1, 400}, {2, 100}, {3, 300}, {4, 200}};
        forbidden.clear();
        c.setup(t);
        std::vector<std::string> labels;
        for (const WorkloadAction& action : build_actions(switches, round)) labels.push_back(action.label);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(BuildActionsTest, StaticGroupsAreLeftAlone) {
    switches.disable_restarts = true;
    round.read_only = {{1, 1, 1000}};
    for (const WorkloadAction& action : build_actions(switches, round)) {
        for (const Candidate& candidate : action.candidates) EXPECT_EQ(candidate.vslot.groupid(), 0x80000000u);
        // Slot 1000 is read-only and passes the gate too, so evict, wipe and readonly hold all
        // four dynamic slots and un-readonly holds one. Slots of the static group would raise
        // these counts.
        EXPECT_EQ(action.candidates.size(), action.label == "un-readonly" ? 1u : 4u) << action.label;
    }
}

TEST(RestartNodesTest, OldestFirstAndHalfRoundedDown) {
    // By start time the order is 2, 4, 3, 5, 1, and 5 / 2 rounds down to 2 nodes.
    EXPECT_EQ(restart_nodes({{1, 50}, {2, 10}, {3, 30}, {4, 20}, {5, 40}}), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(restart_nodes({{1, 50}}), std::vector<std::uint32_t>{});
    EXPECT_EQ(restart_nodes({}), std::vector<std::uint32_t>{});
}

TEST(PickTest, ChoosesEveryItemSometimes) {
    // The fixed seed makes the run repeatable with a given standard library. The chance that 200
    // draws miss a particular one of three items is about (2/3)^200, practically zero.
    std::mt19937_64 random(7);
    const std::vector<int> items = {1, 2, 3};
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(pick(items, random));
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

}  // namespace
}  // namespace vantel
