/*
 * Checks scenario loading and dumping from three sides: what gets filled in when parts are absent,
 * whether a dump loads back to the same state, and which input is refused. Several tests start
 * from one small two-node document, as it stands or parsed and changed before loading, so an edit
 * to it shifts expectations in more than one test. Refusals have to arrive as
 * std::invalid_argument, and the number cases also pin the exact message.
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/generator.h"

namespace sim {
namespace {

// Two nodes, one dynamic group of two slots, no pools, settings, tablets or
// runtime: everything else must be derived.
const char* kMinimal = R"({
  "base_config": {
    "Node": [ {"NodeId": 1, "HostKey": {"Fqdn": "127.0.1.1", "IcPort": 19001}},
              {"NodeId": 2, "HostKey": {"Fqdn": "127.0.1.2", "IcPort": 19001}} ],
    "PDisk": [ {"NodeId": 1, "PDiskId": 1, "Type": "SSD", "BoxId": "1"},
               {"NodeId": 2, "PDiskId": 1, "Type": "SSD", "BoxId": "1"} ],
    "VSlot": [
      {"VSlotId": {"NodeId": 2, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 1,
       "FailRealmIdx": 0, "FailDomainIdx": 1, "VDiskIdx": 0, "Status": "READY", "Ready": true},
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 1,
       "FailRealmIdx": 0, "FailDomainIdx": 0, "VDiskIdx": 0, "Status": "READY", "Ready": true} ],
    "Group": [ {"GroupId": 2147483648, "GroupGeneration": 1, "ErasureSpecies": "mirror-3",
                "BoxId": "1", "StoragePoolId": "7"} ]
  },
  "nodes": { "2": { "start_time": 1700000000000, "pdisk_states": {"1": "DeviceIoError"},
                    "vdisks": {"1:1000": {"VDiskState": "Initial", "Replicated": false, "GroupGeneration": 3}},
                    "missing": true } }
})";

TEST(Scenario, DerivesWhatIsLeftOut) {
    auto state = load_scenario_text(kMinimal);

    // The group's slot list comes from the VSlots, in slot order.
    ASSERT_EQ(state.base.group(0).vslotid_size(), 2);
    // The document lists node 2's slot before node 1's, so this order can only come from sorting,
    // not from the order of the input.
    EXPECT_EQ(state.base.group(0).vslotid(0).nodeid(), 1u);
    EXPECT_EQ(state.base.group(0).vslotid(1).nodeid(), 2u);

    // A pool for the group's (box, pool), matching every PDisk of the box.
    ASSERT_EQ(state.pools.size(), 1u);
    // Box 1 and pool 7 are read off the one group, which also gives the erasure species and makes
    // the group count 1.
    EXPECT_EQ(state.pools[0].boxid(), 1u);
    EXPECT_EQ(state.pools[0].storagepoolid(), 7u);
    EXPECT_EQ(state.pools[0].erasurespecies(), "mirror-3");
    EXPECT_EQ(state.pools[0].numgroups(), 1u);
    ASSERT_EQ(state.pools[0].pdiskfilter_size(), 1);
    EXPECT_EQ(state.pools[0].pdiskfilter(0).property_size(), 0);

    // The document has neither settings nor tablets, so these values come from the loader's
    // defaults.
    EXPECT_EQ(state.settings.defaultmaxslots_size(), 1);
    EXPECT_EQ(state.settings.enabledonormode_size(), 1);
    EXPECT_FALSE(state.tablets.empty());

    // Node 1 gets the simulator's start; node 2 keeps what it was given.
    EXPECT_EQ(state.nodes.at(1).start_time, state.sim_start);
    EXPECT_FALSE(state.nodes.at(1).missing);
    const auto& n2 = state.nodes.at(2);
    // This time is far above the 32-bit range, so a narrower field on the way would change it.
    EXPECT_EQ(n2.start_time, 1700000000000u);
    EXPECT_TRUE(n2.missing);
    EXPECT_EQ(effective_pdisk_state(&n2, 1), "DeviceIoError");
    // No state was given for node 1's disk, and a disk without one counts as Normal.
    EXPECT_EQ(effective_pdisk_state(&state.nodes.at(1), 1), "Normal");
    // VSlot 0 is still node 2's, since the base config keeps its input order. The runtime entry,
    // keyed by PDisk and slot, wins over the slot's own fields: Initial over READY, and generation
    // 3 over 1.
    auto v = effective_vdisk(state.base.vslot(0), &n2.vdisks.at({1, 1000}));
    EXPECT_EQ(v.vdisk_state, "Initial");
    EXPECT_FALSE(v.replicated);
    EXPECT_EQ(v.group_generation, 3u);
    // Without a runtime entry the answer is worked out from the slot itself: READY gives OK and
    // replicated, and the generation is the slot's 1.
    auto ready = effective_vdisk(state.base.vslot(1), nullptr);
    EXPECT_EQ(ready.vdisk_state, "OK");
    EXPECT_TRUE(ready.replicated);
    EXPECT_EQ(ready.group_generation, 1u);
}

TEST(Scenario, PartialSettingsAreCompleted) {
    auto doc = nlohmann::json::parse(kMinimal);
    // The inner braces make a one-element array, because the setting is a repeated field.
    doc["settings"] = {{"EnableDonorMode", {true}}};
    auto state = load_scenario_text(doc.dump());
    ASSERT_EQ(state.settings.enabledonormode_size(), 1);
    EXPECT_TRUE(state.settings.enabledonormode(0));
    // This setting was not in the document, so giving one setting must not stop the others from
    // being filled in.
    EXPECT_EQ(state.settings.defaultmaxslots_size(), 1);
}

TEST(Scenario, DumpLoadRoundTrip) {
    GeneratorOptions o;
    auto generated = generate_cluster(o);
    // Each part of the state changed below gets a value of its own, so that a field lost on the
    // way out or back shows up.
    generated.nodes[3].vdisks[{1, 1000}].vdisk_state = "PDiskError";
    generated.nodes[4].pdisk_states[2] = "Missing";
    generated.nodes[5].missing = true;
    generated.group_down[2147483649u] = {true, false};
    generated.tablets[0].generation = 9;
    auto& depot = generated.blob_depots[2147483649u];
    depot.add_groupids(2147483649u);
    depot.set_database("/Root/db");
    depot.add_channelprofiles()->set_storagepoolname("ssd");

    const std::string first = dump_scenario_text(generated);
    auto loaded = load_scenario_text(first);
    // Comparing the two texts covers everything the dump writes. A field the dump leaves out would
    // be missing from both, so the checks that follow compare the loaded state with the generated
    // values.
    EXPECT_EQ(dump_scenario_text(loaded), first);
    EXPECT_EQ(loaded.base.SerializeAsString(), generated.base.SerializeAsString());
    EXPECT_EQ(loaded.pools.size(), generated.pools.size());
    EXPECT_EQ(loaded.nodes.at(3).vdisks.at({1, 1000}).vdisk_state, "PDiskError");
    EXPECT_TRUE(loaded.nodes.at(5).missing);
    EXPECT_TRUE(loaded.group_down.at(2147483649u).down);
    EXPECT_EQ(loaded.tablets[0].generation, 9u);
    EXPECT_EQ(loaded.blob_depots.at(2147483649u).database(), "/Root/db");

    // The written form uses the schema's field names and enum names.
    auto doc = nlohmann::json::parse(first);
    EXPECT_EQ(doc["base_config"]["PDisk"][0]["Type"], "SSD");
    EXPECT_TRUE(doc["base_config"]["VSlot"][0].contains("VSlotId"));
}

TEST(Scenario, RefusesBadInput) {
    // Only the exception type is checked here, so each case from the third on carries a
    // base_config, which keeps its absence from being the reason for the refusal.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"not JSON", "{"},
        {"no base config", R"({"nodes": {}})"},
        {"unknown key", R"({"base_config": {}, "extra": 1})"},
        {"unknown enum name", R"({"base_config": {"PDisk": [{"Type": "FLOPPY"}]}})"},
        {"unknown base field", R"({"base_config": {"Disks": []}})"},
        {"bad slot key", R"({"base_config": {}, "nodes": {"1": {"vdisks": {"7": {}}}}})"},
        {"bad node id", R"({"base_config": {}, "nodes": {"x": {}}})"},
        {"unknown vdisk field", R"({"base_config": {}, "nodes": {"1": {"vdisks": {"1:2": {"Color": 1}}}}})"},
    };
    // A parse error of the JSON library is not a std::invalid_argument, so the loader has to
    // translate it for the first case to pass.
    for (const auto& [name, text] : cases) EXPECT_THROW(load_scenario_text(text), std::invalid_argument) << name;
}

// Numbers past their field's range, signed or fractional are refused with
// where they stand, never wrapped or cut to a valid-looking value.
TEST(Scenario, RefusesNumbersOutsideTheirField) {
    struct Case {
        const char* patch;  // merged into the minimal scenario
        const char* error;
    };
    // Several values would look valid if wrapped to 32 bits: -4294967295 and 4294967297 both
    // become 1, and 4294967296 becomes 0.
    const std::vector<Case> cases = {
        {R"({"nodes": {"-4294967295": {}}})", "nodes: not an id: '-4294967295'"},
        {R"({"nodes": {" 2": {}}})", "nodes: not an id: ' 2'"},
        {R"({"nodes": {"2": {"vdisks": {"1:+1000": {}}}}})", "nodes.2.vdisks: not an id: '+1000'"},
        {R"({"nodes": {"2": {"start_time": "-1"}}})", "nodes.2.start_time: not an unsigned number"},
        {R"({"nodes": {"2": {"start_time": 1e30}}})", "nodes.2.start_time: not an unsigned number"},
        {R"({"nodes": {"2": {"vdisks": {"1:1000": {"GroupGeneration": 4294967296}}}}})",
         "nodes.2.vdisks: not an unsigned 32-bit number"},
        {R"({"nodes": {"2": {"vdisks": {"1:1000": {"GroupGeneration": 1e20}}}}})",
         "nodes.2.vdisks: not an unsigned 32-bit number"},
        {R"({"nodes": {"2": {"vdisks": {"1:1000": {"GroupGeneration": -1}}}}})",
         "nodes.2.vdisks: not an unsigned 32-bit number"},
        {R"({"tablets": [{"TabletId": 1, "NodeId": 1e30}]})", "tablets[0]: not an unsigned 32-bit number"},
        {R"({"tablets": [{"TabletId": 1, "Generation": -2}]})", "tablets[0]: not an unsigned 32-bit number"},
        {R"({"health_history": {"99999999999999999999": {}}})", "health_history: not an id: '99999999999999999999'"},
        {R"({"health_history": {"4294967297": {}}})", "health_history: not an id: '4294967297'"},
        {R"({"health_history": {"2147483648": {"BeyondAt": [1e30]}}})",
         "health_history.2147483648.BeyondAt: not an unsigned number"},
        {R"({"health_history": {"2147483648": {"RecoveredAt": [-5]}}})",
         "health_history.2147483648.RecoveredAt: not an unsigned number"},
    };
    for (const auto& c : cases) {
        auto doc = nlohmann::json::parse(kMinimal);
        // A merge patch goes down into objects and replaces only what it names, so node 2 keeps
        // its other fields. The document is parsed afresh for each case, so no patch carries over
        // to the next.
        doc.merge_patch(nlohmann::json::parse(c.patch));
        try {
            load_scenario_text(doc.dump());
            // Reached only when loading did not throw; an exception of another type escapes the
            // catch and fails the test.
            ADD_FAILURE() << "loaded " << c.patch;
        } catch (const std::invalid_argument& error) {
            // The full text is compared, so the place is checked as well as the reason. For the
            // key "1:+1000" only the half after the colon is quoted.
            EXPECT_EQ(std::string(error.what()), c.error) << c.patch;
        }
    }
}

TEST(Scenario, TakesNumbersAtTheEdgeOfTheirField) {
    auto doc = nlohmann::json::parse(kMinimal);
    // These are the largest values that fit, one below the refused 4294967296 for 32 bits. Node
    // 4294967295 is not among the scenario's nodes, yet the tablet naming it still loads.
    doc.merge_patch(nlohmann::json::parse(R"({
        "nodes": {"2": {"start_time": "18446744073709551615",
                        "vdisks": {"1:1000": {"GroupGeneration": 4294967295}}}},
        "tablets": [{"TabletId": "18446744073709551615", "NodeId": 4294967295, "Generation": 0}],
        "health_history": {"4294967295": {"BeyondAt": [18446744073709551615], "RecoveredAt": ["7"]}}
    })"));
    const auto state = load_scenario_text(doc.dump());
    EXPECT_EQ(state.nodes.at(2).start_time, UINT64_MAX);
    EXPECT_EQ(state.nodes.at(2).vdisks.at({1, 1000}).group_generation, UINT32_MAX);
    // A given tablet list is taken as it is, with no default tablets added.
    ASSERT_EQ(state.tablets.size(), 1u);
    EXPECT_EQ(state.tablets[0].tablet_id, UINT64_MAX);
    EXPECT_EQ(state.tablets[0].node_id, UINT32_MAX);
    EXPECT_EQ(state.health_history.at(UINT32_MAX).beyond_at, std::vector<TimeMs>{UINT64_MAX});
    // The time was written as the text "7", which 64-bit fields accept beside plain JSON numbers.
    EXPECT_EQ(state.health_history.at(UINT32_MAX).recovered_at, std::vector<TimeMs>{7});
}

}  // namespace
}  // namespace sim
