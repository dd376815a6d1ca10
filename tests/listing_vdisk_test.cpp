// vdisk list against the simulator: one row per member VSlot of the dynamic
// groups, donors and read-only slots, PDisk statuses and VDisk sizes.

#include <gtest/gtest.h>

#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

// Checks the exact text of VDisk listings as a table, csv, tsv and json, in the default view and
// with columns added or picked. The tests share one simulator, started before the first of them
// and dropped after the last, and can run in any order because listing leaves the cluster as it
// was. Each case compares the whole stdout, so a change in row order, padding or number format
// fails it.
class VDiskList : public ScenarioSuite<INVENTORY_SCENARIO> {};

// The scenario's static group 0 and the donor-only slot [2:1000:1001] get no
// row; [2:1000:1000] lags its group's generation and so is a donor.
TEST_F(VDiskList, DefaultViewListsMembersOfDynamicGroups) {
    // A VDiskId starts with the group id in hexadecimal, then the generation, fail realm, fail
    // domain and VDisk index: 2147483648 is 80000000, so [80000000:2:0:1:0] is its fail domain 1
    // at generation 2. Rows follow group and fail domain, not PDisk, which is why [2:1000] comes
    // before [1:1001].
    expect_listings(*sim, {
        {{"vdisk", "list"},
         "┌────────────────────┬────────────┬────────────────┬─────────┬─────────────┬─────────┬──────────┐\n"
         "│ VDiskId            │ GroupId    │ NodeId:PDiskId │ VSlotId │ VSlotStatus │ IsDonor │ ReadOnly │\n"
         "├────────────────────┼────────────┼────────────────┼─────────┼─────────────┼─────────┼──────────┤\n"
         "│ [80000000:3:0:0:0] │ 2147483648 │ [1:1000]       │ 1000    │ READY       │ False   │ False    │\n"
         "│ [80000000:2:0:1:0] │ 2147483648 │ [2:1000]       │ 1000    │ READY       │ True    │ False    │\n"
         "│ [80000000:3:0:2:0] │ 2147483648 │ [1:1001]       │ 1000    │ READY       │ False   │ True     │\n"
         "│ [80000001:1:0:0:0] │ 2147483649 │ [3:1001]       │ 1000    │ UNSYNCED    │ False   │ False    │\n"
         "└────────────────────┴────────────┴────────────────┴─────────┴─────────────┴─────────┴──────────┘\n"},
    });
}

// BoxId is the PDisk's: the last member sits in box 2 while its group is in
// box 1. The read-only member has no metrics.
TEST_F(VDiskList, AllColumnsEndWithReadOnly) {
    // TotalSize is used plus available and Usage is used over total: 100000 + 300000 = 400000
    // gives 0.25. Where the total is 0, Usage is 0.0. GroupGeneration is the VSlot's own, so the
    // donor shows 2 beside its group's 3. The page paths pad ids to nine digits and leave out the
    // node, so [1:1000] and [2:1000] show the same ones.
    expect_listings(*sim, {
        {{"vdisk", "list", "-A", "--format", "csv"},
         "VDiskId,GroupId,GroupGeneration,NodeId:PDiskId,FQDN,NodeId,PDiskId,PDiskDriveStatus,PDiskDecommitStatus,"
         "PDiskPath,VSlotId,VSlotStatus,IsDonor,FailRealmIdx,FailDomainIdx,VDiskIdx,VDiskKind,Usage,UsedSize,"
         "AvailableSize,TotalSize,PoolName,BoxId,PDiskPage,VDiskPage,ReadOnly\n"
         "[80000000:3:0:0:0],2147483648,3,[1:1000],host-a.example,1,1000,ACTIVE,DECOMMIT_NONE,/dev/disk/a,1000,"
         "READY,False,0,0,0,Default,0.25,100000,300000,400000,main,1,actors/pdisks/pdisk000001000,"
         "actors/vdisks/vdisk000001000_000001000,False\n"
         "[80000000:2:0:1:0],2147483648,2,[2:1000],host-a.example,2,1000,ACTIVE,DECOMMIT_NONE,/dev/disk/a,1000,"
         "READY,True,0,1,0,Default,0.2,40000,160000,200000,main,1,actors/pdisks/pdisk000001000,"
         "actors/vdisks/vdisk000001000_000001000,False\n"
         "[80000000:3:0:2:0],2147483648,3,[1:1001],host-a.example,1,1001,INACTIVE,DECOMMIT_PENDING,/dev/disk/b,1000,"
         "READY,False,0,2,0,Default,0.0,0,0,0,main,1,actors/pdisks/pdisk000001001,"
         "actors/vdisks/vdisk000001001_000001000,True\n"
         "[80000001:1:0:0:0],2147483649,1,[3:1001],host-b.example,3,1001,ACTIVE,DECOMMIT_NONE,/dev/disk/b,1000,"
         "UNSYNCED,False,0,0,0,Default,0.0,0,0,0,main,2,actors/pdisks/pdisk000001001,"
         "actors/vdisks/vdisk000001001_000001000,False\n"},
    });
}

// With -H, sizes are divided by 1024 and kept to three significant digits: 100000 becomes 97.7 kiB
// and 300000 becomes 293 kiB, while zero has no unit.
TEST_F(VDiskList, StatusAndUsageOptionsAddTheirColumns) {
    // In the json case, --reverse puts true before false for both sort keys, so the donor leads
    // and the read-only member follows. The last two rows tie on both keys and keep their listing
    // order despite the reversal.
    expect_listings(*sim, {
        {{"vdisk", "list", "--show-pdisk-status", "--show-vdisk-usage", "-H", "--format", "tsv"},
         "VDiskId\tGroupId\tNodeId:PDiskId\tPDiskDriveStatus\tPDiskDecommitStatus\tVSlotId\tVSlotStatus\tIsDonor\t"
         "Usage\tUsedSize\tAvailableSize\tTotalSize\tReadOnly\n"
         "[80000000:3:0:0:0]\t2147483648\t[1:1000]\tACTIVE\tDECOMMIT_NONE\t1000\tREADY\tFalse\t"
         "25.0%\t97.7 kiB\t293 kiB\t391 kiB\tFalse\n"
         "[80000000:2:0:1:0]\t2147483648\t[2:1000]\tACTIVE\tDECOMMIT_NONE\t1000\tREADY\tTrue\t"
         "20.0%\t39.1 kiB\t156 kiB\t195 kiB\tFalse\n"
         "[80000000:3:0:2:0]\t2147483648\t[1:1001]\tINACTIVE\tDECOMMIT_PENDING\t1000\tREADY\tFalse\t"
         "0.0%\t0\t0\t0\tTrue\n"
         "[80000001:1:0:0:0]\t2147483649\t[3:1001]\tACTIVE\tDECOMMIT_NONE\t1000\tUNSYNCED\tFalse\t"
         "0.0%\t0\t0\t0\tFalse\n"},
        {{"vdisk", "list", "--format", "json", "--columns", "VDiskId", "IsDonor", "PoolName", "ReadOnly",
          "--sort-by", "IsDonor,ReadOnly", "--reverse"},
         "[\n"
         "  {\n    \"VDiskId\": \"[80000000:2:0:1:0]\",\n    \"IsDonor\": true,\n    \"PoolName\": \"main\",\n"
         "    \"ReadOnly\": false\n  },\n"
         "  {\n    \"VDiskId\": \"[80000000:3:0:2:0]\",\n    \"IsDonor\": false,\n    \"PoolName\": \"main\",\n"
         "    \"ReadOnly\": true\n  },\n"
         "  {\n    \"VDiskId\": \"[80000000:3:0:0:0]\",\n    \"IsDonor\": false,\n    \"PoolName\": \"main\",\n"
         "    \"ReadOnly\": false\n  },\n"
         "  {\n    \"VDiskId\": \"[80000001:1:0:0:0]\",\n    \"IsDonor\": false,\n    \"PoolName\": \"main\",\n"
         "    \"ReadOnly\": false\n  }\n"
         "]"},
    });
}

}  // namespace
}  // namespace vantel::testing
