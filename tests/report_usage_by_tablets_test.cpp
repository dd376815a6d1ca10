// group show usage-by-tablets against the simulator: tablet channel sizes
// from the VDisks' pages scaled to their groups, its aggregations, and the
// cache file that spares the nodes on later runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/harness/sim_fixture.h"
#include "tests/harness/text_files.h"
#include "tests/report_support.h"

namespace vantel::testing {
namespace {

constexpr const char* HIVE = "72057594037968897";
constexpr const char* SHARD_1 = "72075186224037888";
constexpr const char* SHARD_2 = "72075186224037889";
constexpr const char* DEPOT = "72075186224037890";
constexpr const char* UNLISTED = "72075186224037999";  // not in the tablet list

nlohmann::json tablet_sizes(const char* tablet_id, std::vector<std::uint64_t> channels) {
    return {{"TabletId", tablet_id}, {"Channels", channels}};
}

nlohmann::json tablets_content(const std::vector<nlohmann::json>& tablets) {
    return {{"tablets", tablets}};
}

// Group 0x80000001 has eight slots, two on each of nodes 1 to 4; node 4's
// first slot fails its pages. Static group 1 has a slot on nodes 1 and 2.
nlohmann::json usage_scenario() {
    const nlohmann::json none = tablets_content({});
    const std::vector<ReportSlot> slots = {
        {1, 1, 1000, 0x80000001, tablets_content({tablet_sizes(SHARD_1, {100}), tablet_sizes(SHARD_2, {50})})},
        {1, 1, 1001, 0x80000001, tablets_content({tablet_sizes(SHARD_1, {200})})},
        {2, 1, 1000, 0x80000001, tablets_content({tablet_sizes(DEPOT, {0, 0, 201326592})})},
        {2, 1, 1001, 0x80000001, tablets_content({tablet_sizes(UNLISTED, {0, 7})})},
        {3, 1, 1000, 0x80000001, none},
        {3, 1, 1001, 0x80000001, none},
        {4, 1, 1000, 0x80000001, {{"pages_fail", true}}},
        {4, 1, 1001, 0x80000001, none},
        {1, 1, 1, 1, tablets_content({tablet_sizes(HIVE, {30})})},
        {2, 1, 1, 1, tablets_content({tablet_sizes(HIVE, {50})})},
    };
    const nlohmann::json tablets = {
        {{"TabletId", HIVE}, {"Type", "Hive"}, {"NodeId", 1}},
        {{"TabletId", SHARD_1}, {"Type", "DataShard"}, {"NodeId", 2}},
        {{"TabletId", SHARD_2}, {"Type", "DataShard"}, {"NodeId", 3}},
        {{"TabletId", DEPOT}, {"Type", "RuroRodad"}, {"NodeId", 4}},
    };
    return report_scenario({{0x80000001, "block-4-2", 1}, {1, "mirror-3", 0}}, slots, tablets);
}

const std::string FAILURE_LINE =
    "Failed to parse VDisk storage at host 127.0.1.4 PDiskId# 1 VSlotId# 1000 error# Can't connect to specified "
    "addresses\n";

// SHARD_1 channel 0 reported by two VDisks of eight: (100 + 200) x 8 / 2;
// the others by one VDisk each: x 8. Hive in the static group of two
// slots: (30 + 50) x 2 / 2.
const std::string TABLE =
    "TabletId\tTabletType\tTabletChannel\tStoragePool\tGroupId\tGroupType\tSize\n"
    "72057594037968897\tHive\t0\tNone\t1\tstatic\t80\n"
    "72075186224037888\tDataShard\t0\tpool-1-1\t2147483649\tdynamic\t1200\n"
    "72075186224037889\tDataShard\t0\tpool-1-1\t2147483649\tdynamic\t400\n"
    "72075186224037890\tRuroRodad\t0\tpool-1-1\t2147483649\tdynamic\t0\n"
    "72075186224037890\tRuroRodad\t1\tpool-1-1\t2147483649\tdynamic\t0\n"
    "72075186224037890\tRuroRodad\t2\tpool-1-1\t2147483649\tdynamic\t1610612736\n"
    "72075186224037999\t\t0\tpool-1-1\t2147483649\tdynamic\t0\n"
    "72075186224037999\t\t1\tpool-1-1\t2147483649\tdynamic\t56\n";

class UsageByTablets : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SimOptions options;
        options.scenario_json = usage_scenario().dump();
        sim = std::make_unique<SimProcess>(options);
    }
    static void TearDownTestSuite() { sim.reset(); }
    static inline std::unique_ptr<SimProcess> sim;

    static ProcessResult usage(const std::vector<std::string>& args, bool quiet = true,
                               const std::vector<std::string>& global = {}) {
        // Node pages are asked at the nodes' own addresses on the monitoring port.
        std::vector<std::string> all = {"--mon-port", std::to_string(sim->mon_port())};
        if (quiet) {
            all.push_back("--quiet");
        }
        all.insert(all.end(), global.begin(), global.end());
        all.insert(all.end(), {"group", "show", "usage-by-tablets"});
        all.insert(all.end(), args.begin(), args.end());
        return sim->vantel(all);
    }

    static std::string cache_path(const std::string& name) {
        const std::string dir = sim->dir() + "/caches";
        std::filesystem::create_directories(dir);
        return dir + "/" + name;
    }
};

TEST_F(UsageByTablets, SizesScaledToTheGroupFromEitherPage) {
    for (const bool http_api : {false, true}) {
        SCOPED_TRACE(http_api ? "blobindexstat" : "stat page");
        const ProcessResult result = http_api ? usage({"--format", "tsv"}, true, {"--http"}) : usage({"--format", "tsv"});
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.stderr_text, FAILURE_LINE);
        EXPECT_EQ(result.stdout_text, TABLE);
    }
}

TEST_F(UsageByTablets, Aggregations) {
    struct Case {
        std::vector<std::string> args;
        std::string stdout_text;
    };
    const std::vector<Case> cases = {
        // Tablets of one type, channel and group together, with the largest one beside the sum.
        {{"-a", "tablet", "--format", "tsv"},
         "TabletType\tTabletChannel\tStoragePool\tGroupId\tGroupType\tSize\tTabletMaxSize\n"
         "\t0\tpool-1-1\t2147483649\tdynamic\t0\t0\n"
         "\t1\tpool-1-1\t2147483649\tdynamic\t56\t56\n"
         "DataShard\t0\tpool-1-1\t2147483649\tdynamic\t1600\t1200\n"
         "Hive\t0\tNone\t1\tstatic\t80\t80\n"
         "RuroRodad\t0\tpool-1-1\t2147483649\tdynamic\t0\t0\n"
         "RuroRodad\t1\tpool-1-1\t2147483649\tdynamic\t0\t0\n"
         "RuroRodad\t2\tpool-1-1\t2147483649\tdynamic\t1610612736\t1610612736\n"},
        {{"-a", "channel", "--format", "tsv", "--columns", "TabletId", "Size"},
         "TabletId\tSize\n"
         "72057594037968897\t80\n"
         "72075186224037888\t1200\n"
         "72075186224037889\t400\n"
         "72075186224037890\t1610612736\n"
         "72075186224037999\t56\n"},
        {{"-a", "group_type", "-a", "tablet_type", "--format", "tsv", "--columns", "TabletId", "TabletChannel",
          "GroupId", "Size"},
         "TabletId\tTabletChannel\tGroupId\tSize\n"
         "72057594037968897\t0\t1\t80\n"
         "72075186224037888\t0\t2147483649\t1200\n"
         "72075186224037889\t0\t2147483649\t400\n"
         "72075186224037890\t0\t2147483649\t0\n"
         "72075186224037890\t1\t2147483649\t0\n"
         "72075186224037890\t2\t2147483649\t1610612736\n"
         "72075186224037999\t0\t2147483649\t0\n"
         "72075186224037999\t1\t2147483649\t56\n"},
        // Sizes in GiB with two decimals below 10.
        {{"-H", "--format", "tsv", "--columns", "TabletId", "TabletChannel", "Size", "--sort-by", "Size",
          "--reverse"},
         "TabletId\tTabletChannel\tSize\n"
         "72075186224037890\t2\t1.50 GiB\n"
         "72075186224037888\t0\t0 GiB\n"
         "72075186224037889\t0\t0 GiB\n"
         "72057594037968897\t0\t0 GiB\n"
         "72075186224037999\t1\t0 GiB\n"
         "72075186224037890\t0\t0 GiB\n"
         "72075186224037890\t1\t0 GiB\n"
         "72075186224037999\t0\t0 GiB\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        const ProcessResult result = usage(c.args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.stdout_text, c.stdout_text);
    }
}

// The first run asks the cluster and keeps what it got; the second reads
// only the cache and asks nothing at all.
TEST_F(UsageByTablets, CacheFileSparesTheClusterOnTheNextRun) {
    const std::string path = cache_path("round_trip.json");
    sim->clear_request_log();
    const ProcessResult first = usage({"--cache-file", path, "--format", "tsv"});
    EXPECT_EQ(first.stdout_text, TABLE);
    EXPECT_EQ(first.stderr_text, FAILURE_LINE);
    std::map<std::string, int> paths;
    for (const auto& entry : sim->request_log()) {
        if (entry["transport"] == "http") {
            ++paths[entry["path"].get<std::string>()];
        }
    }
    // Nine VDisk pages answer at once; the failing one is tried five times.
    EXPECT_EQ(paths["viewer/json/tabletinfo"], 1);
    EXPECT_EQ(paths["actors/vdisks/vdisk000000001_000001000"], 3 + 5);
    EXPECT_EQ(paths["actors/vdisks/vdisk000000001_000001001"], 4);
    EXPECT_EQ(paths["actors/vdisks/vdisk000000001_000000001"], 2);

    const auto cache = nlohmann::json::parse(read_file(path));
    EXPECT_EQ(cache["group_sizes_map"], nlohmann::json::parse(R"({"1": 2, "2147483649": 8})"));
    EXPECT_EQ(cache["sizes"].size(), 10u);  // one entry per size that a VDisk reported

    sim->clear_request_log();
    const ProcessResult second = usage({"--cache-file", path, "--format", "tsv"}, false);
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_EQ(second.stderr_text, "");
    EXPECT_EQ(second.stdout_text, TABLE);
    EXPECT_TRUE(sim->request_log().empty());

    EXPECT_EQ(usage({"--cache-file", path, "--format", "tsv"}, false, {"-v"}).stderr_text,
              "Using data from cache file " + path + "\n");
    EXPECT_TRUE(sim->request_log().empty());
}

TEST_F(UsageByTablets, TornCacheIsFetchedAgainAndReplaced) {
    const std::string path = cache_path("torn.json");
    std::ofstream(path) << "{\"group_sizes_map\": {\"1\": 2}, \"sizes\": [";
    const ProcessResult result = usage({"--cache-file", path, "--format", "tsv"}, false);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.stdout_text, TABLE);
    const auto lines = text_lines(result.stderr_text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Failed to read data from cache file " + path + ": ", 0), 0u) << lines.front();
    EXPECT_EQ(nlohmann::json::parse(read_file(path))["sizes"].size(), 10u);
}

// Not one VDisk page read (nothing listens on the monitoring port given):
// status 1, one line naming the likely cause, no table, and no cache file
// that a later run would take for the cluster's figures.
TEST_F(UsageByTablets, FailsAndKeepsNoCacheWhenNotOneVDiskCouldBeRead) {
    const std::string path = cache_path("never_written.json");
    const ProcessResult result = sim->vantel(
        {"--mon-port", "1", "--quiet", "group", "show", "usage-by-tablets", "--cache-file", path, "--format", "tsv"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stdout_text, "");
    const auto lines = text_lines(result.stderr_text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "ERROR: no VDisk page could be read (10 of 10 failed); check that --mon-port and --mon-protocol match "
              "the nodes' monitoring endpoint");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(UsageByTablets, UnwritableCacheLeavesTheTableComplete) {
    const std::string path = cache_path("missing") + "/cache.json";
    const ProcessResult result = usage({"--cache-file", path, "--format", "tsv"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.stdout_text, TABLE);
    EXPECT_EQ(result.stderr_text, FAILURE_LINE + "Failed to write data to cache file " + path +
                                      ": cannot create a temporary file next to " + path +
                                      ": No such file or directory\n");
}

}  // namespace
}  // namespace vantel::testing
