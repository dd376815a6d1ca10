// group show storage-efficiency against the simulator: VDisk pages summed per
// group, scaled up for the VDisks that did not answer, and per pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/harness/sim_fixture.h"
#include "tests/report_support.h"

namespace vantel::testing {
namespace {

// A VDisk page with one statistics table of one level.
std::string efficiency_page(const std::string& sizes, const std::string& items, const std::string& usage,
                            const std::string& more = "") {
    return "<html><body><table><thead><tr><th>Level</th><th>Idx / Inplaced / Huge Size</th>"
           "<th>Items / WInplData / WHugeData</th><th>Idx% / IdxB% / InplB% / HugeB%</th></tr></thead><tbody>\n"
           "<tr><td>0</td><td><small>" + sizes + "</small></td><td><small>" + items + "</small></td><td><small>" +
           usage + "</small></td></tr>\n" + more + "</tbody></table>\n</body></html>";
}

// Two slots of 100 bytes in use in chunks of 3 slots (400 bytes), with 4
// free slots: used 200, free 400, waste 2 x (400 - 300) = 200, and
// defragmented the 2 used slots need 1 chunk: 400.
const std::string HUGE_HEAP =
    "<div id='hugeheapusageid' class='collapse'><table><tbody><tr><td>100</td><td>3</td><td>2</td></tr>"
    "</tbody></table></div>\n<div id='hugeheapstateid' class='collapse'><table><tbody><tr><td>100 / 3</td>"
    "<td>[7 1] [8 3]</td></tr></tbody></table></div>\n"
    "<table><tbody><tr><td>ChunkSize</td><td>400</td></tr></tbody></table>";

std::string group_a_page(const std::string& items) {
    return efficiency_page("1000 / 2000 / 3000", items, "50 / 50 / 25 / 10") + HUGE_HEAP;
}

// Group 0x80000001 (pool 1) has eight slots; six answer (node 1 with 11
// items, the others with 10) and both slots of node 7 fail. Group
// 0x80000002 (pool 1) answers with empty pages. Static group 1 answers on
// nodes 4 to 6. Group 0x80000003 (pool 2) has a page that drops its VDisk.
nlohmann::json efficiency_scenario() {
    std::vector<ReportSlot> slots;
    for (std::uint32_t node = 1; node <= 6; ++node) {
        slots.push_back({node, 1, 1000, 0x80000001, {{"efficiency_page", group_a_page(node == 1 ? "11 / 0 / 0" : "10 / 0 / 0")}}});
    }
    slots.push_back({7, 1, 1000, 0x80000001, {{"pages_fail", true}}});
    slots.push_back({7, 1, 1001, 0x80000001, {{"pages_fail", true}}});
    for (std::uint32_t node = 1; node <= 3; ++node) {
        slots.push_back({node, 1, 1001, 0x80000002, {{"efficiency_page", "<html><body>starting</body></html>"}}});
    }
    for (std::uint32_t node = 4; node <= 6; ++node) {
        slots.push_back({node, 1, 1, 1,
                         {{"efficiency_page", efficiency_page("100 / 0 / 0", "1 / 0 / 0", "UNK",
                                                              "<tr><td>all</td><td><small>100 / 0 / 0</small></td>"
                                                              "<td><small>1 / 0 / 0</small></td>"
                                                              "<td><small>ratio</small></td></tr>\n")}}});
    }
    slots.push_back({6, 1, 1002, 0x80000003, {{"efficiency_page", efficiency_page("10 / 5 / 0", "2", "100 / 40 / NA / NA")}}});
    for (std::uint32_t node = 7; node <= 8; ++node) {
        slots.push_back({node, 1, 1002, 0x80000003,
                         {{"efficiency_page", efficiency_page("10 / 0 / 0", "2 / 0 / 0", "100 / 40 / NA / NA")}}});
    }
    return report_scenario({{0x80000001, "block-4-2", 1}, {0x80000002, "mirror-3", 1}, {1, "mirror-3", 0},
                            {0x80000003, "mirror-3", 2}},
                           slots);
}

class StorageEfficiency : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SimOptions options;
        options.scenario_json = efficiency_scenario().dump();
        sim = std::make_unique<SimProcess>(options);
    }
    static void TearDownTestSuite() { sim.reset(); }
    static inline std::unique_ptr<SimProcess> sim;

    // Runs the report with --quiet: the failure lines on standard error
    // (sorted: hosts answer in any order), the table alone on standard
    // output.
    struct Report {
        std::vector<std::string> failures;
        std::string table;
    };
    static Report report(std::vector<std::string> args) {
        // Node pages are asked at the nodes' own addresses on the monitoring port.
        args.insert(args.begin(), {"--mon-port", std::to_string(sim->mon_port()), "--quiet", "group", "show",
                                   "storage-efficiency"});
        const ProcessResult result = sim->vantel(args);
        EXPECT_EQ(result.exit_status, 0);
        Report out{text_lines(result.stderr_text), result.stdout_text};
        std::sort(out.failures.begin(), out.failures.end());
        return out;
    }
};

const std::vector<std::string> FAILURES = {
    "Failed to process VDisk actors/vdisks/vdisk000000001_000001000 at host 127.0.1.7: Can't connect to specified "
    "addresses",
    "Failed to process VDisk actors/vdisks/vdisk000000001_000001001 at host 127.0.1.7: Can't connect to specified "
    "addresses",
    "Failed to process VDisk actors/vdisks/vdisk000000001_000001002 at host 127.0.1.6: usage NA with a non-zero "
    "in-place size 5",
};

// Group 0x80000001, six VDisks summed: items 61, compacted items 6 x 5,
// sizes 6 x (1000, 2000, 3000), compacted 6 x (500, 500, 300), heap 6 x
// (200 used, 400 free, 200 waste, 400 defragmented); then each total x 8 /
// 6, truncated: 61 -> 81. Group 0x80000003: two VDisks of (10, 0, 0) with
// 40 % useful index and 2 items, x 3 / 2. The static group: three VDisks
// of 100 index bytes, all useful, one item each.
TEST_F(StorageEfficiency, GroupTotalsScaledToTheirSlots) {
    const Report result = report({"--format", "tsv"});
    EXPECT_EQ(result.failures, FAILURES);
    EXPECT_EQ(result.table,
              "StoragePool\tGroupId\tBlobs\tCompBlobs\tIdxSize\tInplaceSize\tHugeSize\tCompIdxSize\tCompInplaceSize\t"
              "CompHugeSize\tSize\tCompSize\tHugeHeapTotalSize\tHugeHeapUsedSize\tHugeHeapFreeSize\t"
              "HugeHeapWasteSize\tHugeHeapDefragSize\tEfficiency\tHugeHeapEfficiency\n"
              "pool-1-1\t2147483649\t81\t40\t8000\t16000\t24000\t4000\t4000\t2400\t48000\t10400\t6400\t1600\t3200\t"
              "1600\t3200\t0.21666666666666667\t0.5\n"
              "pool-1-1\t2147483650\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t\t\n"
              "pool-1-2\t2147483651\t6\t6\t30\t0\t0\t12\t0\t0\t30\t12\t0\t0\t0\t0\t0\t0.4\t\n"
              "static\t1\t3\t3\t300\t0\t0\t300\t0\t0\t300\t300\t0\t0\t0\t0\t0\t1.0\t\n");
}

TEST_F(StorageEfficiency, PrettyTableLeavesEfficiencyOfAnEmptyGroupBlank) {
    EXPECT_EQ(report({"--columns", "StoragePool", "GroupId", "Efficiency"}).table,
              "┌─────────────┬────────────┬─────────────────────┐\n"
              "│ StoragePool │ GroupId    │ Efficiency          │\n"
              "├─────────────┼────────────┼─────────────────────┤\n"
              "│ pool-1-1    │ 2147483649 │ 0.21666666666666667 │\n"
              "│ pool-1-1    │ 2147483650 │                     │\n"
              "│ pool-1-2    │ 2147483651 │ 0.4                 │\n"
              "│ static      │ 1          │ 1.0                 │\n"
              "└─────────────┴────────────┴─────────────────────┘\n");
}

// Per pool the sums, with the efficiencies worked out again from them:
// pool-1-1 is 0x80000001 plus the empty 0x80000002.
TEST_F(StorageEfficiency, AggregatedPerPoolWithStaticGroupsTogether) {
    const std::vector<std::string> columns = {"--columns", "StoragePool", "Blobs", "Size", "CompSize",
                                              "Efficiency", "HugeHeapEfficiency"};
    std::vector<std::string> args = {"-a", "group", "--format", "tsv"};
    args.insert(args.end(), columns.begin(), columns.end());
    EXPECT_EQ(report(args).table,
              "StoragePool\tBlobs\tSize\tCompSize\tEfficiency\tHugeHeapEfficiency\n"
              "pool-1-1\t81\t48000\t10400\t0.21666666666666667\t0.5\n"
              "pool-1-2\t6\t30\t12\t0.4\t\n"
              "static\t3\t300\t300\t1.0\t\n");
    // A pool without huge heap figures has no HugeHeapEfficiency at all
    // (rather than a null one), so -H leaves its cell blank.
    args.push_back("-H");
    EXPECT_EQ(report(args).table,
              "StoragePool\tBlobs\tSize\tCompSize\tEfficiency\tHugeHeapEfficiency\n"
              "pool-1-1\t81\t46.9 kiB\t10.2 kiB\t21.7%\t50.0%\n"
              "pool-1-2\t6\t30.0\t12.0\t40.0%\t\n"
              "static\t3\t300\t300\t100.0%\t\n");
}

// With some VDisks failing, standard output is still the table alone:
// JSON that parses, one object per group with a row.
TEST_F(StorageEfficiency, JsonStaysJsonWhenSomeVDisksFail) {
    const Report result = report({"--format", "json", "--columns", "GroupId"});
    EXPECT_EQ(result.failures, FAILURES);
    const auto rows = nlohmann::json::parse(result.table);
    // In the default order, by pool first: the static group last.
    EXPECT_EQ(rows, nlohmann::json::parse(R"([{"GroupId": 2147483649}, {"GroupId": 2147483650},
                                               {"GroupId": 2147483651}, {"GroupId": 1}])"));
}

// Not one page read: the table would only say "no data", so the run fails
// with one line that names the likely cause. The cases: a monitoring port
// where nothing listens, and the right port with the wrong protocol.
TEST_F(StorageEfficiency, FailsWhenNotOneVDiskPageCouldBeRead) {
    struct Case {
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {{"--mon-port", "1"}},
        {{"--mon-port", std::to_string(sim->mon_port()), "--mon-protocol", "https"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--quiet", "group", "show", "storage-efficiency", "--format", "json"});
        SCOPED_TRACE(args[1]);
        const ProcessResult result = sim->vantel(args);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.stdout_text, "");
        const std::vector<std::string> lines = text_lines(result.stderr_text);
        const std::string last = lines.empty() ? "" : lines.back();
        EXPECT_EQ(last,
                  "ERROR: no VDisk page could be read (17 of 17 failed); check that --mon-port and --mon-protocol "
                  "match the nodes' monitoring endpoint");
        // Before it, one failure line per VDisk, each naming its host.
        EXPECT_EQ(lines.size(), 18u) << result.stderr_text;
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with("Failed to process VDisk actors/vdisks/vdisk") &&
                        lines[i].find(" at host 127.0.1.") != std::string::npos)
                << lines[i];
        }
    }
}

// One request per VDisk, each on its own node's address, and the
// unanswered pages of node 7 tried five times each.
TEST_F(StorageEfficiency, AsksEachVDiskOnItsNode) {
    sim->clear_request_log();
    report({"--format", "json"});
    std::map<std::string, int> pages;
    for (const auto& entry : sim->request_log()) {
        if (entry["transport"] == "http") {
            EXPECT_TRUE(entry["params"].empty()) << entry;
            ++pages[entry["host"].get<std::string>() + " " + entry["path"].get<std::string>()];
        }
    }
    const std::map<std::string, int> expected = {
        {"127.0.1.1 actors/vdisks/vdisk000000001_000001000", 1},
        {"127.0.1.1 actors/vdisks/vdisk000000001_000001001", 1},
        {"127.0.1.2 actors/vdisks/vdisk000000001_000001000", 1},
        {"127.0.1.2 actors/vdisks/vdisk000000001_000001001", 1},
        {"127.0.1.3 actors/vdisks/vdisk000000001_000001000", 1},
        {"127.0.1.3 actors/vdisks/vdisk000000001_000001001", 1},
        {"127.0.1.4 actors/vdisks/vdisk000000001_000000001", 1},
        {"127.0.1.4 actors/vdisks/vdisk000000001_000001000", 1},
        {"127.0.1.5 actors/vdisks/vdisk000000001_000000001", 1},
        {"127.0.1.5 actors/vdisks/vdisk000000001_000001000", 1},
        {"127.0.1.6 actors/vdisks/vdisk000000001_000000001", 1},
        {"127.0.1.6 actors/vdisks/vdisk000000001_000001000", 1},
        {"127.0.1.6 actors/vdisks/vdisk000000001_000001002", 1},
        {"127.0.1.7 actors/vdisks/vdisk000000001_000001000", 5},
        {"127.0.1.7 actors/vdisks/vdisk000000001_000001001", 5},
        {"127.0.1.7 actors/vdisks/vdisk000000001_000001002", 1},
        {"127.0.1.8 actors/vdisks/vdisk000000001_000001002", 1},
    };
    EXPECT_EQ(pages, expected);
}

// On the generated default cluster every VDisk page reads without a
// failure and every group has a row.
TEST(StorageEfficiencyGenerated, EveryGroupOfTheDefaultClusterHasARow) {
    const SimProcess sim;
    const ProcessResult result =
        sim.vantel({"--mon-port", std::to_string(sim.mon_port()), "group", "show", "storage-efficiency", "--format",
                    "json", "--columns", "GroupId", "Size"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.stderr_text, "");
    const auto rows = nlohmann::json::parse(result.stdout_text);
    // Two static groups, four block-4-2 and three mirror-3-dc groups.
    ASSERT_EQ(rows.size(), 9u) << result.stdout_text;
    for (const auto& row : rows) {
        EXPECT_GT(row["Size"].get<std::int64_t>(), 0) << row;
    }
}

}  // namespace
}  // namespace vantel::testing
