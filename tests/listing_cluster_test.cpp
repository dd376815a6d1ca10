// cluster list and cluster get against the simulator.

#include <gtest/gtest.h>

#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

// Checks the one-row cluster summary and the one-row settings listing, both as printed text and,
// for the settings, as the request sent to the controller. The suite's tests share the inventory
// scenario through sim, so the test that counts requests clears the log before each run. The last
// test stands outside the suite because it needs a cluster without storage pools, and it starts a
// simulator of its own.
class ClusterListing : public ScenarioSuite<INVENTORY_SCENARIO> {};

// Two nodes share host-a.example; the static group and the donor slot count.
TEST_F(ClusterListing, ClusterListCountsDistinctItems) {
    // Hosts is 2 for 3 nodes because nodes 1 and 2 have the same FQDN and differ only in port.
    // VDisks is 6: four VSlots of group 2147483648 with its donor, one of 2147483649 and one of
    // the static group. The virtual group adds to Groups but has no VSlot.
    expect_listings(*sim, {
        {{"cluster", "list"},
         "┌───────┬───────┬───────┬────────┬────────┬───────┬────────┐\n"
         "│ Hosts │ Nodes │ Pools │ Groups │ VDisks │ Boxes │ PDisks │\n"
         "├───────┼───────┼───────┼────────┼────────┼───────┼────────┤\n"
         "│ 2     │ 3     │ 3     │ 4      │ 6      │ 2     │ 6      │\n"
         "└───────┴───────┴───────┴────────┴────────┴───────┴────────┘\n"},
        {{"cluster", "list", "--format", "csv"}, "Hosts,Nodes,Pools,Groups,VDisks,Boxes,PDisks\n2,3,3,4,6,2,6\n"},
        {{"cluster", "list", "--format", "tsv", "--no-header", "--columns", "Hosts", "PDisks"}, "2\t6\n"},
        {{"cluster", "list", "--format", "json"},
         "[\n  {\n    \"Hosts\": 2,\n    \"Nodes\": 3,\n    \"Pools\": 3,\n    \"Groups\": 4,\n    \"VDisks\": 6,\n"
         "    \"Boxes\": 2,\n    \"PDisks\": 6\n  }\n]"},
    });
}

// Booleans are spelled True and False in the table and in tsv, but as the literals true and false
// in JSON, where numbers stay unquoted too.
TEST_F(ClusterListing, ClusterGetShowsTheTenSettings) {
    expect_listings(*sim, {
        {{"cluster", "get"},
         "┌─────────────────┬────────────────┬─────────────────┬─────────────────────────┬──────────────────────────┬─────────────────┬─────────────────────┬────────────────────────┬────────────────────────────┬───────────────────────┐\n"
         "│ DefaultMaxSlots │ EnableSelfHeal │ EnableDonorMode │ ScrubPeriodicitySeconds │ PDiskSpaceMarginPromille │ GroupReserveMin │ GroupReservePartPPM │ MaxScrubbedDisksAtOnce │ EnableGroupLayoutSanitizer │ PDiskSpaceColorBorder │\n"
         "├─────────────────┼────────────────┼─────────────────┼─────────────────────────┼──────────────────────────┼─────────────────┼─────────────────────┼────────────────────────┼────────────────────────────┼───────────────────────┤\n"
         "│ 16              │ False          │ True            │ 86400                   │ 150                      │ 2               │ 1000                │ 3                      │ True                       │ LIGHT_ORANGE          │\n"
         "└─────────────────┴────────────────┴─────────────────┴─────────────────────────┴──────────────────────────┴─────────────────┴─────────────────────┴────────────────────────┴────────────────────────────┴───────────────────────┘\n"},
        {{"cluster", "get", "--format", "json"},
         "[\n"
         "  {\n"
         "    \"DefaultMaxSlots\": 16,\n"
         "    \"EnableSelfHeal\": false,\n"
         "    \"EnableDonorMode\": true,\n"
         "    \"ScrubPeriodicitySeconds\": 86400,\n"
         "    \"PDiskSpaceMarginPromille\": 150,\n"
         "    \"GroupReserveMin\": 2,\n"
         "    \"GroupReservePartPPM\": 1000,\n"
         "    \"MaxScrubbedDisksAtOnce\": 3,\n"
         "    \"EnableGroupLayoutSanitizer\": true,\n"
         "    \"PDiskSpaceColorBorder\": \"LIGHT_ORANGE\"\n"
         "  }\n"
         "]"},
        {{"cluster", "get", "--format", "tsv", "--columns", "EnableSelfHeal", "PDiskSpaceColorBorder"},
         "EnableSelfHeal\tPDiskSpaceColorBorder\nFalse\tLIGHT_ORANGE\n"},
        {{"cluster", "get", "--format", "csv", "--no-header", "--columns", "DefaultMaxSlots"}, "16\n"},
    });
}

TEST_F(ClusterListing, ClusterGetReadsSettingsAloneAndRollsBackOnDryRun) {
    // Both passes expect the same output, so a dry run must still read and print the settings; the
    // rollback flag is what differs.
    for (const bool dry_run : {false, true}) {
        SCOPED_TRACE(dry_run ? "--dry-run" : "plain");
        // Without this the second pass would also find the request of the first and fail the count
        // of one.
        sim->clear_request_log();
        std::vector<std::string> args = {"cluster", "get", "--format", "csv", "--columns", "GroupReserveMin"};
        if (dry_run) {
            // The option is a global one and goes ahead of the subcommand, hence the insertion at
            // the front.
            args.insert(args.begin(), "--dry-run");
        }
        const ProcessResult result = sim->vantel(args);
        EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
        EXPECT_EQ(result.stdout_text, "GroupReserveMin\n2\n");
        const auto requests = controller_requests(*sim);
        // Stops the test before requests[0] is read from an empty list.
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        // A single command means that the settings are read without also querying the base config
        // or the pools.
        ASSERT_EQ(request.command_size(), 1);
        EXPECT_TRUE(request.command(0).has_readsettings());
        // Comparing with dry_run checks both directions: the flag is set on a dry run and clear on
        // a plain one.
        EXPECT_EQ(request.rollback(), dry_run);
    }
}

// Without storage pools there is nothing to count for Pools and Boxes (nor
// here for Groups and VDisks): those columns are left out.
TEST(ClusterListWithoutPools, EmptyCountsLeaveTheirColumnsOut) {
    SimOptions options;
    // One node and two PDisks, with no pools, groups or VSlots, so the remaining counts are Hosts
    // 1, Nodes 1 and PDisks 2.
    options.scenario_json = R"({"base_config": {
        "Node": [{"NodeId": 1, "HostKey": {"Fqdn": "host-a.example", "IcPort": 19001}}],
        "PDisk": [{"NodeId": 1, "PDiskId": 1000}, {"NodeId": 1, "PDiskId": 1001}]}})";
    const SimProcess sim(options);
    expect_listings(sim, {
        {{"cluster", "list"},
         "┌───────┬───────┬────────┐\n"
         "│ Hosts │ Nodes │ PDisks │\n"
         "├───────┼───────┼────────┤\n"
         "│ 1     │ 1     │ 2      │\n"
         "└───────┴───────┴────────┘\n"},
    });
}

}  // namespace
}  // namespace vantel::testing
