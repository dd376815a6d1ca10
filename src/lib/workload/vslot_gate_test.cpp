/*
 * Checks the reading of VDisk reports and the group gate built on it. The VDiskWorkingMapTest
 * cases take a well-formed report, change one thing in it and see whether the VDisk counts as
 * working, as not working or as an incomplete record. The GateTest cases start from two healthy
 * groups, break parts of the configuration or of the working map, and ask the gate about a target.
 * The traced state maps show which groups were consulted, and in what order.
 */
#include "lib/workload/vslot_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/workload/workload_test_support.h"

namespace vantel {
namespace {

using nlohmann::json;

// The key is copied from the entry's own fields, so a test that changes NodeId also changes the
// slot the record is filed under.
JsonInfoMap vdisk_info(const std::vector<json>& entries) {
    JsonInfoMap map;
    for (const json& entry : entries) {
        map.insert(json::array({entry["NodeId"], entry["PDiskId"], entry["VDiskSlotId"]}), entry);
    }
    return map;
}

// Slot and domain follow from the node: node 2 gives slot (2, 1, 1001) and domain 1, all in group
// 2147483648.
json vdisk_entry(std::uint32_t node, std::uint32_t generation = 1) {
    return {{"NodeId", node},
            {"PDiskId", 1},
            {"VDiskSlotId", 1000 + node - 1},
            {"VDiskId", {{"GroupID", 2147483648u}, {"GroupGeneration", generation}, {"Ring", 0},
                         {"Domain", node - 1}, {"VDisk", 0}}},
            {"VDiskState", "OK"},
            {"Replicated", true}};
}

TEST(VDiskWorkingMapTest, ReadsWorkingStatesAndNamesIncompleteRecords) {
    struct Case {
        std::string name;
        std::function<void(json&)> edit;
        std::optional<bool> working;  // absent: the record is incomplete
    };
    // 6442450944 is 2147483648 + 4294967296, so its low 32 bits are the valid group id again. It
    // has to be refused as a whole, as number and as text alike.
    const std::vector<Case> cases = {
        {"OK and replicated", [](json&) {}, true},
        {"OK, still replicating", [](json& e) { e["Replicated"] = false; }, false},
        {"not OK", [](json& e) { e["VDiskState"] = "Initial"; }, false},
        {"replicating needs no state", [](json& e) { e["Replicated"] = false; e.erase("VDiskState"); }, false},
        {"numbers as text", [](json& e) { e["VDiskId"]["GroupID"] = "2147483648"; }, true},
        {"no VDiskId", [](json& e) { e.erase("VDiskId"); }, std::nullopt},
        {"no Ring", [](json& e) { e["VDiskId"].erase("Ring"); }, std::nullopt},
        {"no GroupGeneration", [](json& e) { e["VDiskId"].erase("GroupGeneration"); }, std::nullopt},
        {"no Replicated", [](json& e) { e.erase("Replicated"); }, std::nullopt},
        {"replicated without a state", [](json& e) { e.erase("VDiskState"); }, std::nullopt},
        // Not cut down to 32 bits, where it would be group 2147483648 again.
        {"group past 32 bits", [](json& e) { e["VDiskId"]["GroupID"] = 2147483648ull + (1ull << 32); }, std::nullopt},
        {"group text past 32 bits", [](json& e) { e["VDiskId"]["GroupID"] = "6442450944"; }, std::nullopt},
        {"text with more after the number", [](json& e) { e["VDiskId"]["GroupID"] = "2147483648x"; }, std::nullopt},
        {"negative text", [](json& e) { e["VDiskId"]["Domain"] = "-1"; }, std::nullopt},
        {"fraction", [](json& e) { e["VDiskId"]["Ring"] = 0.5; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json entry = vdisk_entry(2);
        c.edit(entry);
        const WorkingMapReading reading = read_working_map(vdisk_info({vdisk_entry(1), entry}));
        // Written out by hand and not taken from the edited entry, so that an edit to the id
        // cannot move the expectation along with it.
        const std::pair<VSlotId, VDiskId> key{{2, 1, 1001}, {2147483648u, 1, 0, 1, 0}};
        if (c.working) {
            EXPECT_TRUE(reading.failed.empty());
            ASSERT_TRUE(reading.working.contains(key));
            EXPECT_EQ(reading.working.at(key), *c.working);
        } else {
            // The slot can still be named because the edits leave NodeId, PDiskId and VDiskSlotId
            // alone; only the body of the record is incomplete.
            EXPECT_EQ(reading.failed, std::vector<VSlotId>{VSlotId(2, 1, 1001)});
            EXPECT_FALSE(reading.working.contains(key));
        }
        // The complete record beside it is read either way.
        EXPECT_TRUE(reading.working.at({{1, 1, 1000}, {2147483648u, 1, 0, 0, 0}}));
    }
}

// A record keyed by a slot id past 32 bits is no record of slot (2, 1, 1001),
// however its node id would read cut down to 32 bits: it cannot make that
// VSlot working.
TEST(VDiskWorkingMapTest, ARecordOfNoSlotIsLeftOut) {
    json down = vdisk_entry(2);
    down["VDiskState"] = "Initial";
    json stray = vdisk_entry(2);
    // 2 + 4294967296 = 4294967298, whose low 32 bits are 2. Cut down, this "OK" record would share
    // its key with the one that is down.
    stray["NodeId"] = 2ull + (1ull << 32);
    const WorkingMapReading reading = read_working_map(vdisk_info({vdisk_entry(1), down, stray}));
    EXPECT_TRUE(reading.failed.empty());
    // Node 1 and the record that is down. The stray one is in neither list, since without a slot
    // id there is nothing to report as failed.
    EXPECT_EQ(reading.working.size(), 2u);
    EXPECT_FALSE(reading.working.at({{2, 1, 1001}, {2147483648u, 1, 0, 1, 0}}));
}

// Group 0x80000000 (mirror-3, nodes 1..4, listed by domains 2, 0, 1, 3) and
// group 0x80000001 (block-4-2, nodes 5..12).
class GateTest : public ::testing::Test {
protected:
    GateTest() {
        testing::add_test_group(base, 0x80000000u, "mirror-3", 1, {2, 0, 1, 3});
        testing::add_test_group(base, 0x80000001u, "block-4-2", 5, {0, 1, 2, 3, 4, 5, 6, 7});
        for (const auto& vslot : base.vslot()) {
            // The keys come from the configuration itself, so slots, VDisk ids and generations all
            // match and every VDisk starts out working.
            working[{get_vslot_id(vslot.vslotid()), get_vdisk_id(vslot)}] = true;
        }
    }

    // A new gate for every check, because its indexes are built in the constructor and would miss
    // edits made to the configuration since. Clearing the traces makes them belong to the latest
    // check alone.
    bool check(const SlotTarget& target) {
        traces.clear();
        const GroupGate gate(base, working);
        return gate.can_act_on_vslot(target, [this](const std::string& text) { traces.push_back(text); });
    }

public:
    // Public, like the data below, because the edit functions in the test tables reach it through
    // a GateTest reference, which protected access would not allow from the derived test classes.
    void set_working(std::uint32_t node, bool value) {
        for (auto& [key, state] : working) {
            if (std::get<0>(key.first) == node) state = value;
        }
    }

public:
    NSorvanBlobStorage::TBaseConfig base;
    WorkingMap working;
    std::vector<std::string> traces;
};

TEST_F(GateTest, TheTargetCountsAsNotWorkingAndTheMapIsTracedInSlotOrder) {
    EXPECT_TRUE(check({1, 1, 1000}));
    // The order 2, 0, 1, 3 is the one in which the group lists its slots, not sorted by domain.
    // Domain 0 is False although its report is good, because it is the target.
    EXPECT_EQ(traces, std::vector<std::string>{"{(0, 2, 0): True, (0, 0, 0): False, (0, 1, 0): True, (0, 3, 0): True}"});
}

TEST_F(GateTest, OtherVDisksThatDoNotWorkForbidTheAction) {
    struct Case {
        std::string name;
        std::function<void(GateTest&)> edit;
        bool allowed;
    };
    // The target already takes domain 0 away, so any second VDisk of the mirror group that does
    // not count as working is one too many. Node 6 belongs to the block group, which this target
    // does not touch.
    const std::vector<Case> cases = {
        {"node reports it not working", [](GateTest& t) { t.set_working(2, false); }, false},
        {"not Ready in the configuration", [](GateTest& t) { t.base.mutable_vslot(2)->set_ready(false); }, false},
        {"not reported at all",
         [](GateTest& t) { t.working.erase({{2, 1, 1001}, {0x80000000u, 1, 0, 1, 0}}); }, false},
        {"reported under another generation",
         [](GateTest& t) {
             // The same slot and VDisk are reported as working, but under generation 2 while the
             // configuration says 1, so the lookup finds nothing.
             t.working.erase({{2, 1, 1001}, {0x80000000u, 1, 0, 1, 0}});
             t.working[{{2, 1, 1001}, {0x80000000u, 2, 0, 1, 0}}] = true;
         },
         false},
        {"trouble in another group only", [](GateTest& t) { t.set_working(6, false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GateTest& t = *this;
        // All cases run on one fixture object, so each edit is undone before the next case;
        // otherwise the first refusal would carry over.
        const auto saved_base = base;
        const auto saved_working = working;
        c.edit(t);
        EXPECT_EQ(check({1, 1, 1000}), c.allowed);
        base = saved_base;
        working = saved_working;
    }
}

TEST_F(GateTest, BlockGroupsSurviveTwoFailedDomains) {
    // Node 5 down and node 6 as the target make two failed domains, which block-4-2 survives. Node
    // 7 makes it three, and the same target is refused.
    set_working(5, false);
    EXPECT_TRUE(check({6, 1, 1001}));
    set_working(7, false);
    EXPECT_FALSE(check({6, 1, 1001}));
    // Only the block group has a slot on node 6, so the mirror group is not consulted.
    EXPECT_EQ(traces.size(), 1u);
}

TEST_F(GateTest, ANodeTargetCoversEverySlotOfTheNode) {
    // Node 4 holds a VDisk of the mirror group: alone it may go.
    EXPECT_TRUE(check({4, std::nullopt, std::nullopt}));
    EXPECT_EQ(traces.size(), 1u);
    // With node 1 down too, two domains would fail.
    set_working(1, false);
    // Node 4 as the target and node 1 reported down take domains 3 and 0 from the mirror group,
    // one more than it can spare.
    EXPECT_FALSE(check({4, std::nullopt, std::nullopt}));
    // A slot id that no group holds touches no group.
    EXPECT_TRUE(check({4, 1, 5000}));
    // Allowed without a check, which the empty trace shows: the full target is looked up and no
    // group lists it.
    EXPECT_TRUE(traces.empty());
}

TEST_F(GateTest, AnUnknownSpeciesIsAnError) {
    base.mutable_group(0)->set_erasurespecies("mirror-9");
    // The error has to come out of the gate instead of turning into a yes or a no. Only the base
    // class is named, so the exact exception type is left open.
    EXPECT_THROW(check({1, 1, 1000}), std::exception);
}

}  // namespace
}  // namespace vantel
