// group show blob-info against the simulator: one getblob request per slot
// in slot order, the table of what the VDisks hold, no output when none
// holds the blob, and every failure as an "error" status with status 1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/change_support.h"
#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

using nlohmann::json;

// Group 2147483648 lists its slots as node 2, node 1, node 3. Node 2's VDisk
// holds the blob as DoNotKeep, node 1's as Keep (and one more blob), node 3's
// holds nothing.
constexpr const char* kBlob = "[72075186224037917:2020:4:2:72707:6337498:0]";

class BlobInfo : public ScenarioSuite<BLOBS_SCENARIO> {
protected:
    static std::vector<std::string> command(const std::string& group, const std::string& blob,
                                            const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"group", "show", "blob-info", "--group-id", group, "--blob-id", blob};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(BlobInfo, RowsOfEverySlotInSlotOrder) {
    expect_listings(*sim, {
        {command("2147483648", kBlob),
         "┌──────────────────────────────────────────────┬───────────┬─────────┐\n"
         "│ BlobId                                       │ Status    │ Ingress │\n"
         "├──────────────────────────────────────────────┼───────────┼─────────┤\n"
         "│ [72075186224037917:2020:4:2:72707:6337498:0] │ DoNotKeep │ 3       │\n"
         "│ [72075186224037917:2020:4:2:72707:6337498:0] │ Keep      │ mem# 1  │\n"
         "└──────────────────────────────────────────────┴───────────┴─────────┘\n"},
        // Cells keep the kind the page gives them.
        {command("2147483648", kBlob, {"--format", "json", "--columns", "Status", "Ingress"}),
         "[\n"
         "  {\n    \"Status\": \"DoNotKeep\",\n    \"Ingress\": 3\n  },\n"
         "  {\n    \"Status\": \"Keep\",\n    \"Ingress\": \"mem# 1\"\n  }\n"
         "]"},
        {command("2147483648", kBlob, {"--format", "tsv", "--no-header", "--sort-by", "Status", "--reverse"}),
         std::string(kBlob) + "\tKeep\tmem# 1\n" + kBlob + "\tDoNotKeep\t3\n"},
        // No VDisk holds this blob: nothing at all is printed.
        {command("2147483648", "[72075186224037917:2020:4:2:72707:6337498:1]"), ""},
    });
}

TEST_F(BlobInfo, OneRequestPerSlotToItsNode) {
    sim->clear_request_log();
    ASSERT_EQ(sim->vantel(command("2147483648", kBlob)).exit_status, 0);
    const auto requests = page_requests(*sim, "vdisk/json/getblob");
    ASSERT_EQ(requests.size(), 3u);
    const std::vector<std::string> nodes = {"2", "1", "3"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i]["host"], "127.0.1." + nodes[i]);
        const json expected = json::array({json::array({"node_id", nodes[i]}), json::array({"pdisk_id", "1000"}),
                                           json::array({"vslot_id", "1000"}), json::array({"from", kBlob}),
                                           json::array({"to", kBlob}), json::array({"internals", "yes"})});
        EXPECT_EQ(requests[i]["params"], expected);
    }
}

TEST_F(BlobInfo, GroupsOtherThanKnownDynamicOnesFail) {
    struct Case {
        std::vector<std::string> args;
        std::string stdout_text, stderr_text;
    };
    const std::vector<Case> cases = {
        {command("0", kBlob), "", "error, Unknown group with id 0\n"},
        {command("2147483650", kBlob), "", "error, Unknown group with id 2147483650\n"},
        {command("0", kBlob, {"--format", "json"}),
         "{\"status\": \"error\", \"description\": \"Unknown group with id 0\"}\n", ""},
        {{"--quiet", "group", "show", "blob-info", "--group-id", "0", "--blob-id", kBlob}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[4]);
        sim->clear_request_log();
        const ProcessResult result = sim->vantel(c.args);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.stdout_text, c.stdout_text);
        EXPECT_EQ(result.stderr_text, c.stderr_text);
        EXPECT_TRUE(page_requests(*sim, "vdisk/json/getblob").empty());
    }
}

TEST(BlobInfoFailure, AFailedPageFailsTheWholeRun) {
    SimOptions options;
    options.scenario_file = scenario_path(BLOBS_SCENARIO);
    options.args = {"--fault", "127.0.1.3=http-500"};
    const SimProcess sim(options);
    // Node 3's slot comes last: the rows read before it are not printed.
    const ProcessResult result = sim.vantel({"group", "show", "blob-info", "--group-id", "2147483648", "--blob-id", kBlob});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stdout_text, "");
    const std::string tail = "error, Can't connect to specified addresses\n";
    ASSERT_GE(result.stderr_text.size(), tail.size());
    EXPECT_EQ(result.stderr_text.substr(result.stderr_text.size() - tail.size()), tail) << result.stderr_text;
    EXPECT_NE(result.stderr_text.find("WARNING: failed to fetch data from host 127.0.1.3:"), std::string::npos);
}

}  // namespace
}  // namespace vantel::testing
