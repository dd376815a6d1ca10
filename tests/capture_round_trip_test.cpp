// A capture of a running simulator, served by a second one, answers every
// listing and report exactly as the first: on a generated cluster and on a
// hand-written one with donors, read-only slots, decommitted PDisks, virtual
// and static groups, PDisk and VDisk states of their own, a missing node and
// VDisk pages fixed by the scenario.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/capture_support.h"
#include "tests/change_support.h"
#include "tests/harness/text_files.h"
#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

struct SourceCluster {
    std::string name;
    SimOptions options;
};

void PrintTo(const SourceCluster& cluster, std::ostream* out) { *out << cluster.name; }

std::vector<SourceCluster> source_clusters() {
    SimOptions generated;
    generated.args = {"--nodes", "16", "--racks-per-dc", "6", "--donor-mode", "--seed", "5"};
    SimOptions mixed;
    mixed.scenario_file = scenario_path("capture_mixed.json");
    return {{"Generated", generated}, {"HandWritten", mixed}};
}

// The commands compared, after the endpoint options.
std::vector<std::vector<std::string>> listings() {
    std::vector<std::vector<std::string>> out;
    for (const char* command : {"pdisk", "vdisk", "group", "pool", "box", "node", "device"})
        out.push_back({command, "list", "-A", "--format", "json"});
    out.push_back({"cluster", "list", "-A", "--format", "json"});
    out.push_back({"cluster", "get", "-A", "--format", "json"});
    out.push_back({"pdisk", "list", "--show-pdisk-usage"});
    out.push_back({"group", "show", "storage-efficiency", "-A", "--format", "json"});
    out.push_back({"group", "show", "usage-by-tablets", "-A", "--format", "json"});
    return out;
}

std::vector<std::uint64_t> group_ids(const nlohmann::json& scenario) {
    std::vector<std::uint64_t> ids;
    for (const auto& group : scenario["base_config"]["Group"]) ids.push_back(number_or(group, "GroupId"));
    return ids;
}

class CaptureRoundTrip : public ::testing::TestWithParam<SourceCluster> {
protected:
    void SetUp() override {
        source = std::make_unique<SimProcess>(GetParam().options);
        const std::string file = source->dir() + "/copy.json";
        const ProcessResult captured = capture(*source, file, {"--with-vdisk-pages"});
        ASSERT_EQ(captured.exit_status, 0) << captured.stderr_text;
        SimOptions options;
        options.scenario_file = file;
        copy = std::make_unique<SimProcess>(options);
        copy_scenario = nlohmann::json::parse(read_file(file));
    }

    // The same command on both; every node keeps its loopback address, so
    // the outputs must match byte for byte.
    void expect_same(const std::vector<std::string>& args) const {
        std::string command;
        for (const auto& arg : args) command += arg + " ";
        SCOPED_TRACE(command);
        std::vector<std::string> on_source{"--mon-port", std::to_string(source->mon_port())};
        std::vector<std::string> on_copy{"--mon-port", std::to_string(copy->mon_port())};
        on_source.insert(on_source.end(), args.begin(), args.end());
        on_copy.insert(on_copy.end(), args.begin(), args.end());
        const ProcessResult a = source->vantel(on_source);
        const ProcessResult b = copy->vantel(on_copy);
        EXPECT_EQ(b.exit_status, a.exit_status);
        EXPECT_EQ(b.stdout_text, a.stdout_text);
        EXPECT_EQ(b.stderr_text, a.stderr_text);
        EXPECT_FALSE(a.stdout_text.empty());
    }

    std::unique_ptr<SimProcess> source, copy;
    nlohmann::json copy_scenario;
};

TEST_P(CaptureRoundTrip, EveryListingAndReportMatches) {
    EXPECT_FALSE(copy_scenario.contains("original_hosts")) << "loopback hosts keep their addresses";
    for (const auto& args : listings()) expect_same(args);
}

TEST_P(CaptureRoundTrip, EveryGroupsFailureModelCheckMatches) {
    const auto groups = group_ids(copy_scenario);
    ASSERT_FALSE(groups.empty());
    for (std::uint64_t group : groups)
        expect_same({"group", "check", "--group-ids", std::to_string(group), "--failure-model", "--format", "json"});
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureRoundTrip, ::testing::ValuesIn(source_clusters()),
                         [](const ::testing::TestParamInfo<SourceCluster>& info) { return info.param.name; });

}  // namespace
}  // namespace vantel::testing
