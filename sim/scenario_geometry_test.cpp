// Scenarios may hold pools with a geometry of their own and groups placed
// against it, so that layout checks can be tried on ill-formed groups.
#include <gtest/gtest.h>

#include "sim/scenario.h"

namespace sim {
namespace {

// Both VDisks of a mirror-3 group on one node, in a pool whose fail domains
// go down to the node.
const char* kIllPlaced = R"({
  "base_config": {
    "Node": [ {"NodeId": 1, "HostKey": {"Fqdn": "127.0.1.1", "IcPort": 19001},
               "Location": {"DataCenter": "dc-1", "Rack": "rack-1"}} ],
    "PDisk": [ {"NodeId": 1, "PDiskId": 1, "Type": "SSD", "BoxId": "1"},
               {"NodeId": 1, "PDiskId": 2, "Type": "SSD", "BoxId": "1"} ],
    "VSlot": [
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 1,
       "FailRealmIdx": 0, "FailDomainIdx": 0, "VDiskIdx": 0, "Status": "READY"},
      {"VSlotId": {"NodeId": 1, "PDiskId": 2, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 1,
       "FailRealmIdx": 0, "FailDomainIdx": 1, "VDiskIdx": 0, "Status": "READY"} ],
    "Group": [ {"GroupId": 2147483648, "GroupGeneration": 1, "ErasureSpecies": "mirror-3",
                "BoxId": "1", "StoragePoolId": "1"} ]
  },
  "storage_pools": [
    {"BoxId": 1, "StoragePoolId": 1, "Name": "by-node", "ErasureSpecies": "mirror-3",
     "Geometry": {"RealmLevelBegin": 10, "RealmLevelEnd": 20, "DomainLevelBegin": 10, "DomainLevelEnd": 255,
                  "NumFailRealms": 1, "NumFailDomainsPerFailRealm": 2, "NumVDisksPerFailDomain": 1},
     "PDiskFilter": [{"Property": [{"Type": "SSD"}]}], "NumGroups": 1}
  ]
})";

TEST(ScenarioGeometry, PoolGeometryAndIllPlacedGroupKept) {
    const ClusterState state = load_scenario_text(kIllPlaced);
    ASSERT_EQ(state.pools.size(), 1u);
    const auto& geometry = state.pools[0].geometry();
    EXPECT_EQ(geometry.realmlevelbegin(), 10u);
    EXPECT_EQ(geometry.realmlevelend(), 20u);
    EXPECT_EQ(geometry.domainlevelbegin(), 10u);
    EXPECT_EQ(geometry.domainlevelend(), 255u);
    EXPECT_EQ(geometry.numfaildomainsperfailrealm(), 2u);
    ASSERT_EQ(state.base.group_size(), 1);
    ASSERT_EQ(state.base.group(0).vslotid_size(), 2);
    EXPECT_EQ(state.base.group(0).vslotid(0).nodeid(), 1u);
    EXPECT_EQ(state.base.group(0).vslotid(1).nodeid(), 1u);

    const ClusterState reloaded = load_scenario_text(dump_scenario_text(state));
    EXPECT_EQ(reloaded.pools[0].SerializeAsString(), state.pools[0].SerializeAsString());
    EXPECT_EQ(reloaded.base.SerializeAsString(), state.base.SerializeAsString());
}

}  // namespace
}  // namespace sim
