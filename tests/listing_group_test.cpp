// group list against the simulator: dynamic groups only, VSlot counters by
// status, sizes, virtual groups, and the lines about skipped VSlots.

#include <gtest/gtest.h>

#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

// Checks the group listing on two sides: the rows and columns it prints, and the notices it gives
// about VSlots whose group is not in the table. The first tests compare whole outputs, with the
// VSlot counters and sizes added up per group. The later ones run the tool directly, because they
// need standard output and standard error apart. Which notices appear depends on --quiet and
// --verbose, and where they go depends on the output format.
class GroupList : public ScenarioSuite<INVENTORY_SCENARIO> {};

// The simulated controller derives the statuses from the members: group
// 2147483648 (mirror-3) has one read-only member and is DEGRADED; the
// single member of 2147483649 is not READY, so that group is DISINTEGRATED.
// VDisks_TOTAL counts every VSlot naming the group, the donor included.
TEST_F(GroupList, DefaultViewShowsDynamicGroups) {
    // Group 0, the static one, must not appear. The virtual group has no VSlots, yet it keeps its
    // row with a VDisks_TOTAL of 0 and counts as FULL, so rows come from the groups and not from
    // the VSlots found.
    expect_listings(*sim, {
        {{"group", "list"},
         "┌────────────┬──────────────┬──────────┬────────────┬────────────────┬─────────────────┬──────────────┐\n"
         "│ GroupId    │ BoxId:PoolId │ PoolName │ Generation │ ErasureSpecies │ OperatingStatus │ VDisks_TOTAL │\n"
         "├────────────┼──────────────┼──────────┼────────────┼────────────────┼─────────────────┼──────────────┤\n"
         "│ 2147483648 │ [1:1]        │ main     │ 3          │ mirror-3       │ DEGRADED        │ 4            │\n"
         "│ 2147483649 │ [1:1]        │ main     │ 1          │ none           │ DISINTEGRATED   │ 1            │\n"
         "│ 2147483650 │ [1:2]        │ virtual  │ 1          │ none           │ FULL            │ 0            │\n"
         "└────────────┴──────────────┴──────────┴────────────┴────────────────┴─────────────────┴──────────────┘\n"},
    });
}

TEST_F(GroupList, CountersAreZeroFilledWhenShown) {
    // Group 2147483649 has a total of 1 but zeros in the four listed counters, because its only
    // VSlot is UNSYNCED. That status has a counter outside the usual columns, and the counter is
    // left blank, not 0, for groups without such a VSlot.
    expect_listings(*sim, {
        {{"group", "list", "--show-vdisk-status", "--format", "tsv"},
         "GroupId\tBoxId:PoolId\tPoolName\tGeneration\tErasureSpecies\tOperatingStatus\tVDisks_TOTAL\t"
         "VDisks_READY\tVDisks_ERROR\tVDisks_REPLICATING\tVDisks_INIT_PENDING\n"
         "2147483648\t[1:1]\tmain\t3\tmirror-3\tDEGRADED\t4\t4\t0\t0\t0\n"
         "2147483649\t[1:1]\tmain\t1\tnone\tDISINTEGRATED\t1\t0\t0\t0\t0\n"
         "2147483650\t[1:2]\tvirtual\t1\tnone\tFULL\t0\t0\t0\t0\t0\n"},
        // The counter of the unlisted status shows only when asked for.
        {{"group", "list", "--columns", "GroupId", "VDisks_UNSYNCED", "--format", "csv"},
         "GroupId,VDisks_UNSYNCED\n"
         "2147483648,\n"
         "2147483649,1\n"
         "2147483650,\n"},
    });
}

TEST_F(GroupList, AllColumnsAppendUnlistedStatusCounters) {
    // Usage is UsedSize over TotalSize: 150000 / 610000 gives 0.2459, shown as 24.6% under -H.
    // Each size is rounded by itself, so 146 kiB and 449 kiB stand beside a total of 596 kiB, not
    // 595. A group with a TotalSize of 0 shows a usage of 0.0. The virtual group columns are blank
    // for ordinary groups.
    expect_listings(*sim, {
        {{"group", "list", "-A", "--format", "csv"},
         "GroupId,BoxId:PoolId,PoolName,BoxId,PoolId,Generation,ErasureSpecies,ExpectedStatus,OperatingStatus,"
         "SeenOperational,VDisks_TOTAL,VDisks_READY,VDisks_ERROR,VDisks_REPLICATING,VDisks_INIT_PENDING,Usage,"
         "UsedSize,AvailableSize,TotalSize,VirtualGroupState,VirtualGroupName,RuroRodadId,ErrorReason,"
         "DecommitStatus,VDisks_UNSYNCED\n"
         "2147483648,[1:1],main,1,1,3,mirror-3,FULL,DEGRADED,True,4,4,0,0,0,0.2459016393442623,150000,460000,"
         "610000,,,,,,\n"
         "2147483649,[1:1],main,1,1,1,none,FULL,DISINTEGRATED,False,1,0,0,0,0,0.0,0,0,0,,,,,,1\n"
         "2147483650,[1:2],virtual,1,2,1,none,FULL,FULL,True,0,0,0,0,0,0.0,0,0,0,WORKING,vg-1,72075186224037890,,"
         "NONE,\n"},
        {{"group", "list", "--show-vdisk-usage", "-H", "--format", "json", "--columns", "GroupId", "Usage",
          "UsedSize", "AvailableSize", "TotalSize"},
         "[\n"
         "  {\n    \"GroupId\": 2147483648,\n    \"Usage\": \"24.6%\",\n    \"UsedSize\": \"146 kiB\",\n"
         "    \"AvailableSize\": \"449 kiB\",\n    \"TotalSize\": \"596 kiB\"\n  },\n"
         "  {\n    \"GroupId\": 2147483649,\n    \"Usage\": \"0.0%\",\n    \"UsedSize\": \"0\",\n"
         "    \"AvailableSize\": \"0\",\n    \"TotalSize\": \"0\"\n  },\n"
         "  {\n    \"GroupId\": 2147483650,\n    \"Usage\": \"0.0%\",\n    \"UsedSize\": \"0\",\n"
         "    \"AvailableSize\": \"0\",\n    \"TotalSize\": \"0\"\n  }\n"
         "]"},
    });
}

// The filter brings in five more columns without --columns, from VirtualGroupState to
// DecommitStatus. ErrorReason stays in the table although its one cell is empty.
TEST_F(GroupList, VirtualGroupsOnlyAddsTheirColumns) {
    // --quiet drops the lines about the VSlots of the groups left out.
    expect_listings(*sim, {
        {{"--quiet", "group", "list", "--virtual-groups-only"},
         "┌────────────┬──────────────┬──────────┬────────────┬────────────────┬─────────────────┬──────────────┬───────────────────┬──────────────────┬───────────────────┬─────────────┬────────────────┐\n"
         "│ GroupId    │ BoxId:PoolId │ PoolName │ Generation │ ErasureSpecies │ OperatingStatus │ VDisks_TOTAL │ VirtualGroupState │ VirtualGroupName │ RuroRodadId       │ ErrorReason │ DecommitStatus │\n"
         "├────────────┼──────────────┼──────────┼────────────┼────────────────┼─────────────────┼──────────────┼───────────────────┼──────────────────┼───────────────────┼─────────────┼────────────────┤\n"
         "│ 2147483650 │ [1:2]        │ virtual  │ 1          │ none           │ FULL            │ 0            │ WORKING           │ vg-1             │ 72075186224037890 │             │ NONE           │\n"
         "└────────────┴──────────────┴──────────┴────────────┴────────────────┴─────────────────┴──────────────┴───────────────────┴──────────────────┴───────────────────┴─────────────┴────────────────┘\n"},
    });
}

TEST_F(GroupList, VSlotsOfGroupsLeftOutAreReportedUnlessQuiet) {
    const ProcessResult result = sim->vantel({"group", "list", "--virtual-groups-only", "--format", "tsv",
                                              "--columns", "GroupId"});
    // Leaving VSlots out is a notice and not a failure, so the exit status stays 0 and standard
    // output holds nothing but the table.
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.stdout_text, "GroupId\n2147483650\n");
    // One line per VSlot of the two ordinary dynamic groups (the donor
    // included); the static group's VSlot is skipped silently.
    std::size_t lines = 0;
    // Each search starts one character past the previous hit, since ++at would otherwise be
    // missing and the same hit would be found for ever.
    for (std::size_t at = 0; (at = result.stderr_text.find("Unknown group id ", at)) != std::string::npos; ++at) {
        ++lines;
    }
    // Four VSlots of group 2147483648 and one of 2147483649 make five.
    EXPECT_EQ(lines, 5u) << result.stderr_text;
    // The whole VSlot is printed after the group id, one field per line, and a blank line closes
    // the notice.
    EXPECT_NE(result.stderr_text.find("Unknown group id 2147483649 of vslot VSlotId {\n"
                                      "  NodeId: 3\n"
                                      "  PDiskId: 1001\n"
                                      "  VSlotId: 1000\n"
                                      "}\n"
                                      "GroupId: 2147483649\n"
                                      "GroupGeneration: 1\n"
                                      "VDiskKind: \"Default\"\n"
                                      "Status: \"UNSYNCED\"\n"
                                      "\n"),
              std::string::npos)
        << result.stderr_text;
    // The static group's notice begins with this word and needs --verbose, which this run does not
    // pass.
    EXPECT_EQ(result.stderr_text.find("Skipping"), std::string::npos);
}

TEST_F(GroupList, StaticGroupVSlotsAreNamedOnlyWhenVerbose) {
    // Unlike the notice for group 2147483649, this text has no GroupId line after the VSlot id;
    // the group number 0 appears in the leading sentence alone.
    const std::string skipped =
        "Skipping non dynamic group 0 of vslot VSlotId {\n"
        "  NodeId: 1\n"
        "  PDiskId: 1000\n"
        "  VSlotId: 1\n"
        "}\n"
        "GroupGeneration: 1\n"
        "VDiskKind: \"Default\"\n"
        "Status: \"READY\"\n"
        "\n";
    const ProcessResult verbose = sim->vantel({"--verbose", "group", "list", "--format", "tsv", "--no-header",
                                               "--columns", "GroupId"});
    EXPECT_EQ(verbose.exit_status, 0);
    // In tsv the notice must stay off standard output, so that the output can still be read as
    // plain rows.
    EXPECT_EQ(verbose.stdout_text, "2147483648\n2147483649\n2147483650\n");
    EXPECT_NE(verbose.stderr_text.find(skipped), std::string::npos) << verbose.stderr_text;

    // In JSON mode the line becomes a status record on standard output,
    // ahead of the table.
    const ProcessResult json = sim->vantel({"--verbose", "group", "list", "--format", "json", "--columns", "GroupId"});
    EXPECT_EQ(json.exit_status, 0);
    // The line breaks and quotes of the notice are escaped, which keeps the record on one line.
    // The final blank line of the plain text is absent because its last newline was the line
    // ending, not part of the message.
    const std::string record =
        "{\"status\": \"Skipping non dynamic group 0 of vslot VSlotId {\\n  NodeId: 1\\n  PDiskId: 1000\\n"
        "  VSlotId: 1\\n}\\nGroupGeneration: 1\\nVDiskKind: \\\"Default\\\"\\nStatus: \\\"READY\\\"\\n\"}\n";
    // Searching backwards from position 0 can match at the very start or not at all, so this tests
    // that the output begins with the record.
    EXPECT_EQ(json.stdout_text.rfind(record, 0), 0u) << json.stdout_text;
    // The table follows as a separate array. Standard output is then a record line plus an array,
    // not one JSON document, and a consumer has to split the two.
    EXPECT_NE(json.stdout_text.find("[\n  {\n    \"GroupId\": 2147483648\n  },"), std::string::npos);
}

}  // namespace
}  // namespace vantel::testing
