// pool list against the simulator: pools in list order, group and VSlot
// counters, sizes and the estimated usage.

#include <gtest/gtest.h>

#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

class PoolList : public ScenarioSuite<INVENTORY_SCENARIO> {};

// "virtual" holds one virtual group without VSlots; "empty" has no groups.
TEST_F(PoolList, DefaultViewKeepsThePoolListOrder) {
    expect_listings(*sim, {
        {{"pool", "list"},
         "┌──────────────┬──────────┬────────────────┬─────────┬──────────────┬──────────────┐\n"
         "│ BoxId:PoolId │ PoolName │ ErasureSpecies │ Kind    │ Groups_TOTAL │ VDisks_TOTAL │\n"
         "├──────────────┼──────────┼────────────────┼─────────┼──────────────┼──────────────┤\n"
         "│ [1:1]        │ main     │ mirror-3       │ ssd     │ 2            │ 5            │\n"
         "│ [1:2]        │ virtual  │ none           │ virtual │ 1            │ 0            │\n"
         "│ [2:1]        │ empty    │ block-4-2      │ nvme    │ 0            │ 0            │\n"
         "└──────────────┴──────────┴────────────────┴─────────┴──────────────┴──────────────┘\n"},
        {{"pool", "list", "--show-group-status", "--format", "tsv"},
         "BoxId:PoolId\tPoolName\tErasureSpecies\tKind\tGroups_TOTAL\tGroups_UNKNOWN\tGroups_FULL\tGroups_PARTIAL\t"
         "Groups_DEGRADED\tGroups_DISINTEGRATED\tVDisks_TOTAL\n"
         "[1:1]\tmain\tmirror-3\tssd\t2\t0\t0\t0\t1\t1\t5\n"
         "[1:2]\tvirtual\tnone\tvirtual\t1\t0\t1\t0\t0\t0\t0\n"
         "[2:1]\tempty\tblock-4-2\tnvme\t0\t0\t0\t0\t0\t0\t0\n"},
    });
}

// Estimate of "main": the read-only member's PDisk has TotalSize 0, so its
// group's smallest fair share is 0 (F += 0, U += 3 * 100000); the other
// group's member has a whole 4000000-byte PDisk (F += 4000000): U / F =
// 0.075 and L = [0.0, 0.0]. "virtual" has one group without members (L =
// [0.0]); "empty" none at all, so its largest value is a plain 0.
TEST_F(PoolList, AllColumnsWithEstimate) {
    expect_listings(*sim, {
        {{"pool", "list", "-A", "--format", "csv"},
         "BoxId:PoolId,PoolName,BoxId,PoolId,ErasureSpecies,Kind,VDiskKind,Groups_TOTAL,Groups_UNKNOWN,Groups_FULL,"
         "Groups_PARTIAL,Groups_DEGRADED,Groups_DISINTEGRATED,GroupsForEstimatedUsage@85,VDisks_TOTAL,VDisks_READY,"
         "VDisks_ERROR,VDisks_REPLICATING,VDisks_INIT_PENDING,Usage,AvailableSize,UsedSize,TotalSize,EstimatedUsage,"
         "MaxVDiskEstimatedUsage,MeanVDiskEstimatedUsage,StdDevVDiskEstimatedUsage,ItemConfigGeneration,"
         "VDisks_UNSYNCED\n"
         "[1:1],main,1,1,mirror-3,ssd,Default,2,0,0,0,1,1,1,5,4,0,0,0,0.2459016393442623,460000,150000,610000,"
         "0.075,0.0,0.0,0.0,5,1\n"
         "[1:2],virtual,1,2,none,virtual,Default,1,0,1,0,0,0,0,0,0,0,0,0,0.0,0,0,0,0.0,0.0,0.0,0.0,1,\n"
         "[2:1],empty,2,1,block-4-2,nvme,Log,0,0,0,0,0,0,0,0,0,0,0,0,0.0,0,0,0,0.0,0,0.0,0.0,2,\n"},
    });
}

class PoolEstimate : public ScenarioSuite<ESTIMATE_SCENARIO> {};

// Two groups of eight VDisks, each alone on a 1000-byte PDisk without
// static slots; the largest VDisk of each group holds 500 bytes and the
// smallest 100: F = 16000, U = 8000, L = [0.1, 0.1].
TEST_F(PoolEstimate, TwoGroupsOfEight) {
    expect_listings(*sim, {
        {{"pool", "list", "--show-vdisk-estimated-usage", "--format", "json"},
         "[\n"
         "  {\n"
         "    \"BoxId:PoolId\": \"[1:1]\",\n"
         "    \"PoolName\": \"est\",\n"
         "    \"ErasureSpecies\": \"block-4-2\",\n"
         "    \"Kind\": \"hdd\",\n"
         "    \"Groups_TOTAL\": 2,\n"
         "    \"GroupsForEstimatedUsage@85\": 2,\n"
         "    \"VDisks_TOTAL\": 16,\n"
         "    \"EstimatedUsage\": 0.5,\n"
         "    \"MaxVDiskEstimatedUsage\": 0.1,\n"
         "    \"MeanVDiskEstimatedUsage\": 0.1,\n"
         "    \"StdDevVDiskEstimatedUsage\": 0.0\n"
         "  }\n"
         "]"},
        {{"pool", "list", "--show-vdisk-estimated-usage", "-H", "--format", "tsv", "--columns", "PoolName",
          "GroupsForEstimatedUsage@85", "EstimatedUsage", "MaxVDiskEstimatedUsage", "MeanVDiskEstimatedUsage",
          "StdDevVDiskEstimatedUsage"},
         "PoolName\tGroupsForEstimatedUsage@85\tEstimatedUsage\tMaxVDiskEstimatedUsage\tMeanVDiskEstimatedUsage\t"
         "StdDevVDiskEstimatedUsage\n"
         "est\t2\t50.0%\t10.0%\t10.0%\t0.0%\n"},
        // All groups are FULL: the other four status counters show 0.
        {{"pool", "list", "--show-group-status", "--format", "csv", "--columns", "PoolName", "Groups_UNKNOWN",
          "Groups_FULL", "Groups_PARTIAL", "Groups_DEGRADED", "Groups_DISINTEGRATED"},
         "PoolName,Groups_UNKNOWN,Groups_FULL,Groups_PARTIAL,Groups_DEGRADED,Groups_DISINTEGRATED\n"
         "est,0,2,0,0,0\n"},
        // Sizes: 2 * (500 + 6 * 300 + 100) used, 16 * 500 available.
        {{"pool", "list", "--show-vdisk-status", "--show-vdisk-usage"},
         "┌──────────────┬──────────┬────────────────┬──────┬──────────────┬──────────────┬──────────────┬──────────────┬────────────────────┬─────────────────────┬───────┬───────────────┬──────────┬───────────┐\n"
         "│ BoxId:PoolId │ PoolName │ ErasureSpecies │ Kind │ Groups_TOTAL │ VDisks_TOTAL │ VDisks_READY │ VDisks_ERROR │ VDisks_REPLICATING │ VDisks_INIT_PENDING │ Usage │ AvailableSize │ UsedSize │ TotalSize │\n"
         "├──────────────┼──────────┼────────────────┼──────┼──────────────┼──────────────┼──────────────┼──────────────┼────────────────────┼─────────────────────┼───────┼───────────────┼──────────┼───────────┤\n"
         "│ [1:1]        │ est      │ block-4-2      │ hdd  │ 2            │ 16           │ 16           │ 0            │ 0                  │ 0                   │ 0.375 │ 8000          │ 4800     │ 12800     │\n"
         "└──────────────┴──────────┴────────────────┴──────┴──────────────┴──────────────┴──────────────┴──────────────┴────────────────────┴─────────────────────┴───────┴───────────────┴──────────┴───────────┘\n"},
    });
}

}  // namespace
}  // namespace vantel::testing
