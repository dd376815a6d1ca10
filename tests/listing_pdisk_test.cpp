// pdisk list against the simulator: columns, visible sets, units, formats.

#include <gtest/gtest.h>

#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

// Covers the PDisk listing from default view to empty cluster: which columns are shown, in what
// order the rows come, and how sizes are written. The suite's tests read one shared inventory,
// while the tests for byte texts and for an empty cluster build scenarios of their own and start
// separate simulators. Most expectations are literal text; the byte test assembles its scenario
// and its expected rows in the same loop so that they cannot drift apart.
class PDiskList : public ScenarioSuite<INVENTORY_SCENARIO> {};

TEST_F(PDiskList, PrintsEveryPDiskInSnapshotOrder) {
    // The order is that of the snapshot, with no sorting by node or PDisk id: [3:1000] stands
    // before [1:1001]. UsedSize is TotalSize less AvailableSize, so [1:1000] has 1000000 - 250000
    // = 750000 used and a usage of 0.75. Missing metrics count as zeros, and a missing
    // ExpectedSerial is a blank cell.
    expect_listings(*sim, {
        {{"pdisk", "list"},
         "┌────────────────┬────────────────┬────────────────┬─────────────┬──────┬──────────┬───────────────────┐\n"
         "│ NodeId:PDiskId │ ExpectedSerial │ FQDN           │ Path        │ Type │ Status   │ DecommitStatus    │\n"
         "├────────────────┼────────────────┼────────────────┼─────────────┼──────┼──────────┼───────────────────┤\n"
         "│ [1:1000]       │ SER-A          │ host-a.example │ /dev/disk/a │ SSD  │ ACTIVE   │ DECOMMIT_NONE     │\n"
         "│ [3:1000]       │ SER-D          │ host-b.example │ /dev/disk/a │ NVME │ BROKEN   │ DECOMMIT_IMMINENT │\n"
         "│ [1:1001]       │ SER-B          │ host-a.example │ /dev/disk/b │ ROT  │ INACTIVE │ DECOMMIT_PENDING  │\n"
         "│ [2:1000]       │                │ host-a.example │ /dev/disk/a │ SSD  │ ACTIVE   │ DECOMMIT_NONE     │\n"
         "│ [3:1001]       │ SER-E          │ host-b.example │ /dev/disk/b │ SSD  │ ACTIVE   │ DECOMMIT_NONE     │\n"
         "│ [2:1001]       │                │ host-a.example │ /dev/disk/b │ ROT  │ UNKNOWN  │ DECOMMIT_UNSET    │\n"
         "└────────────────┴────────────────┴────────────────┴─────────────┴──────┴──────────┴───────────────────┘\n"},
        // The usage columns follow DecommitStatus, right-aligned; [1:1001]
        // has no metrics at all and [1:1001], [2:1001] a TotalSize of 0.
        {{"pdisk", "list", "--show-pdisk-usage"},
         "┌────────────────┬────────────────┬────────────────┬─────────────┬──────┬──────────┬───────────────────┬───────┬──────────┬───────────────┬───────────┐\n"
         "│ NodeId:PDiskId │ ExpectedSerial │ FQDN           │ Path        │ Type │ Status   │ DecommitStatus    │ Usage │ UsedSize │ AvailableSize │ TotalSize │\n"
         "├────────────────┼────────────────┼────────────────┼─────────────┼──────┼──────────┼───────────────────┼───────┼──────────┼───────────────┼───────────┤\n"
         "│ [1:1000]       │ SER-A          │ host-a.example │ /dev/disk/a │ SSD  │ ACTIVE   │ DECOMMIT_NONE     │  0.75 │   750000 │        250000 │   1000000 │\n"
         "│ [3:1000]       │ SER-D          │ host-b.example │ /dev/disk/a │ NVME │ BROKEN   │ DECOMMIT_IMMINENT │   0.0 │        0 │       3000000 │   3000000 │\n"
         "│ [1:1001]       │ SER-B          │ host-a.example │ /dev/disk/b │ ROT  │ INACTIVE │ DECOMMIT_PENDING  │   0.0 │        0 │             0 │         0 │\n"
         "│ [2:1000]       │                │ host-a.example │ /dev/disk/a │ SSD  │ ACTIVE   │ DECOMMIT_NONE     │  0.25 │   500000 │       1500000 │   2000000 │\n"
         "│ [3:1001]       │ SER-E          │ host-b.example │ /dev/disk/b │ SSD  │ ACTIVE   │ DECOMMIT_NONE     │   0.0 │        0 │       4000000 │   4000000 │\n"
         "│ [2:1001]       │                │ host-a.example │ /dev/disk/b │ ROT  │ UNKNOWN  │ DECOMMIT_UNSET    │   0.0 │        0 │             0 │         0 │\n"
         "└────────────────┴────────────────┴────────────────┴─────────────┴──────┴──────────┴───────────────────┴───────┴──────────┴───────────────┴───────────┘\n"},
    });
}

TEST_F(PDiskList, AllColumnsInEveryFormat) {
    // Kept apart from the rows so that the --no-header case can reuse them unchanged.
    const std::string header =
        "NodeId:PDiskId,NodeId,PDiskId,ExpectedSerial,LastSeenSerial,FQDN,Path,Type,Status,DecommitStatus,Kind,"
        "BoxId,Guid,NumStaticSlots,ExpectedSlotCount,PDiskConfig,Usage,UsedSize,AvailableSize,TotalSize,"
        "MaxReadThroughput,MaxWriteThroughput,MaxIOPS\n";
    // Five rows have an empty PDiskConfig, seen as the two commas where the literals join. The
    // expected and last seen serials are independent: [1:1001] expects SER-B but has seen none,
    // and [2:1000] has seen SER-C while expecting none.
    const std::string rows =
        "[1:1000],1,1000,SER-A,SER-A,host-a.example,/dev/disk/a,SSD,ACTIVE,DECOMMIT_NONE,0,1,111,1,16,"
        "SectorSize: 4096,0.75,750000,250000,1000000,100,90,1000\n"
        "[3:1000],3,1000,SER-D,SER-D,host-b.example,/dev/disk/a,NVME,BROKEN,DECOMMIT_IMMINENT,0,2,444,0,16,"
        ",0.0,0,3000000,3000000,0,0,0\n"
        "[1:1001],1,1001,SER-B,,host-a.example,/dev/disk/b,ROT,INACTIVE,DECOMMIT_PENDING,7,1,222,0,8,"
        ",0.0,0,0,0,0,0,0\n"
        "[2:1000],2,1000,,SER-C,host-a.example,/dev/disk/a,SSD,ACTIVE,DECOMMIT_NONE,0,1,333,0,16,"
        ",0.25,500000,1500000,2000000,0,0,0\n"
        "[3:1001],3,1001,SER-E,SER-E,host-b.example,/dev/disk/b,SSD,ACTIVE,DECOMMIT_NONE,0,2,555,0,16,"
        ",0.0,0,4000000,4000000,0,0,0\n"
        "[2:1001],2,1001,,,host-a.example,/dev/disk/b,ROT,UNKNOWN,DECOMMIT_UNSET,0,1,666,0,16,"
        ",0.0,0,0,0,0,0,0\n";
    // The --columns option chooses columns but does not order them: PDiskConfig and Kind are asked
    // for in that order and come out as Kind, PDiskConfig. In JSON a usage of zero is written 0.0,
    // so the column keeps its fractional form.
    expect_listings(*sim, {
        {{"pdisk", "list", "-A", "--format", "csv"}, header + rows},
        // -A wins over a visible set, with or without --show-pdisk-usage.
        {{"pdisk", "list", "-A", "--show-pdisk-usage", "--columns", "Path", "--format", "csv", "--no-header"}, rows},
        {{"pdisk", "list", "--format", "tsv", "--columns", "NodeId:PDiskId", "PDiskConfig", "Kind"},
         "NodeId:PDiskId\tKind\tPDiskConfig\n"
         "[1:1000]\t0\tSectorSize: 4096\n"
         "[3:1000]\t0\t\n"
         "[1:1001]\t7\t\n"
         "[2:1000]\t0\t\n"
         "[3:1001]\t0\t\n"
         "[2:1001]\t0\t\n"},
        {{"pdisk", "list", "--format", "json", "--columns", "NodeId:PDiskId", "Usage", "UsedSize"},
         "[\n"
         "  {\n    \"NodeId:PDiskId\": \"[1:1000]\",\n    \"Usage\": 0.75,\n    \"UsedSize\": 750000\n  },\n"
         "  {\n    \"NodeId:PDiskId\": \"[3:1000]\",\n    \"Usage\": 0.0,\n    \"UsedSize\": 0\n  },\n"
         "  {\n    \"NodeId:PDiskId\": \"[1:1001]\",\n    \"Usage\": 0.0,\n    \"UsedSize\": 0\n  },\n"
         "  {\n    \"NodeId:PDiskId\": \"[2:1000]\",\n    \"Usage\": 0.25,\n    \"UsedSize\": 500000\n  },\n"
         "  {\n    \"NodeId:PDiskId\": \"[3:1001]\",\n    \"Usage\": 0.0,\n    \"UsedSize\": 0\n  },\n"
         "  {\n    \"NodeId:PDiskId\": \"[2:1001]\",\n    \"Usage\": 0.0,\n    \"UsedSize\": 0\n  }\n"
         "]"},
    });
}

TEST_F(PDiskList, SortsOnlyWhenAsked) {
    // Equal keys keep the snapshot order, as the three rows for /dev/disk/a show: [1:1000],
    // [3:1000], [2:1000]. This holds under --reverse as well, where [1:1001] still precedes
    // [2:1001] at size 0, so reversing must not simply flip the ascending list.
    expect_listings(*sim, {
        {{"pdisk", "list", "--sort-by", "Path", "--columns", "NodeId:PDiskId", "Path", "--format", "tsv"},
         "NodeId:PDiskId\tPath\n"
         "[1:1000]\t/dev/disk/a\n"
         "[3:1000]\t/dev/disk/a\n"
         "[2:1000]\t/dev/disk/a\n"
         "[1:1001]\t/dev/disk/b\n"
         "[3:1001]\t/dev/disk/b\n"
         "[2:1001]\t/dev/disk/b\n"},
        {{"pdisk", "list", "--sort-by", "TotalSize", "--reverse", "--columns", "NodeId:PDiskId", "TotalSize",
          "--format", "tsv", "--no-header"},
         "[3:1001]\t4000000\n"
         "[3:1000]\t3000000\n"
         "[2:1000]\t2000000\n"
         "[1:1000]\t1000000\n"
         "[1:1001]\t0\n"
         "[2:1001]\t0\n"},
    });
}

TEST_F(PDiskList, HumanReadableUsageColumns) {
    // Units are powers of 1024 and the numbers are cut to about three digits: 750000 / 1024 =
    // 732.4 gives 732 kiB, and 1500000 / 1048576 gives 1.43 MiB. Each value picks its own unit, so
    // one row can mix kiB and MiB.
    expect_listings(*sim, {
        {{"pdisk", "list", "--show-pdisk-usage", "-H", "--format", "tsv", "--columns", "NodeId:PDiskId", "Usage",
          "UsedSize", "AvailableSize", "TotalSize"},
         "NodeId:PDiskId\tUsage\tUsedSize\tAvailableSize\tTotalSize\n"
         "[1:1000]\t75.0%\t732 kiB\t244 kiB\t977 kiB\n"
         "[3:1000]\t0.0%\t0\t2.86 MiB\t2.86 MiB\n"
         "[1:1001]\t0.0%\t0\t0\t0\n"
         "[2:1000]\t25.0%\t488 kiB\t1.43 MiB\t1.91 MiB\n"
         "[3:1001]\t0.0%\t0\t3.81 MiB\t3.81 MiB\n"
         "[2:1001]\t0.0%\t0\t0\t0\n"},
    });
}

TEST_F(PDiskList, OneControllerRequestServesTheHostNames) {
    // Drops what earlier runs logged, so that the count below belongs to this run alone.
    sim->clear_request_log();
    const ProcessResult result = sim->vantel({"pdisk", "list"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    // The FQDN column is filled from node data, which must arrive in the same request as the
    // PDisks.
    EXPECT_EQ(controller_requests(*sim).size(), 1u);
}

// Byte counts under -H, one PDisk per example size (AvailableSize 0, so
// UsedSize equals TotalSize and Usage is 100% unless the size is 0).
TEST(PDiskListBytes, HumanReadableByteTexts) {
    // A value moves to the next unit only above 1024: 1024 stays 1'024, and 1025 becomes 1 kiB.
    // Whole results with one digit have no decimals, as in 5 TiB, while those with two digits get
    // one, as in 15.0 GiB. Four digits take an apostrophe as separator. The sizes are strings
    // because they are pasted into the scenario's JSON as they stand.
    const std::vector<std::pair<const char*, const char*>> sizes = {
        {"0", "0"},
        {"15", "15.0"},
        {"1023", "1'023"},
        {"1024", "1'024"},
        {"1025", "1 kiB"},
        {"1536", "1.50 kiB"},
        {"1048576", "1'024 kiB"},
        {"1237320", "1.18 MiB"},           // 1.18 MiB and a little more
        {"16106127360", "15.0 GiB"},       // 15 GiB
        {"123458834924", "115 GiB"},       // 114.98 GiB
        {"5497558138880", "5 TiB"},
        {"2251799813685248", "2 PiB"},
    };
    std::string pdisks;
    std::string expected = "NodeId:PDiskId\tUsage\tUsedSize\tTotalSize\n";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string id = std::to_string(i + 1);
        // The comma goes before each entry except the first, which keeps the array valid JSON.
        pdisks += std::string(i ? "," : "") + R"({"NodeId": 1, "PDiskId": )" + id +
                  R"(, "PDiskMetrics": {"AvailableSize": 0, "TotalSize": )" + sizes[i].first + "}}";
        // This relies on the zero size being the first entry of the list; a second zero, or
        // another order, would need a test on the value instead.
        const std::string usage = i == 0 ? "0.0%" : "100.0%";
        // The same text is expected twice, for UsedSize and TotalSize. Rows are added in the order
        // of the PDisks, and the run below does not sort.
        expected += "[1:" + id + "]\t" + usage + "\t" + sizes[i].second + "\t" + sizes[i].second + "\n";
    }
    SimOptions options;
    options.scenario_json = R"({"base_config": {"Node": [{"NodeId": 1, "HostKey": {"Fqdn": "host-a.example"}}],
                                                "PDisk": [)" + pdisks + "]}}";
    const SimProcess sim(options);
    expect_listings(sim, {
        {{"pdisk", "list", "--show-pdisk-usage", "-H", "--format", "tsv", "--columns", "NodeId:PDiskId", "Usage",
          "UsedSize", "TotalSize"},
         expected},
    });
}

// With no rows there are no columns either, so the table shrinks to one blank cell and csv prints
// an empty header line. With --no-header even that line goes, and JSON still gives a valid empty
// array.
TEST(PDiskListEmpty, ClusterWithoutPDisksPrintsAnEmptyTable) {
    SimOptions options;
    options.scenario_json = R"({"base_config": {}})";
    const SimProcess sim(options);
    expect_listings(sim, {
        {{"pdisk", "list"}, "┌──┐\n│  │\n└──┘\n"},
        {{"pdisk", "list", "--format", "json"}, "[]"},
        {{"pdisk", "list", "--format", "csv"}, "\n"},
        {{"pdisk", "list", "--format", "tsv", "--no-header"}, ""},
    });
}

}  // namespace
}  // namespace vantel::testing
