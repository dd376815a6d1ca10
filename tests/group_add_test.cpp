// group add against the simulated cluster: the pool record resent whole with
// more groups, and the table of how the slot counts of its PDisks change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pool_change_support.h"

namespace vantel::testing {
namespace {

using GroupAddTest = PoolChangeTest;

// Growing "ssd" by one block-4-2 group needs eight fail domains with a free
// slot: only the eight ACTIVE SSD disks qualify, so each gets one VSlot more.
// [2..8:1000] go from 1 to 2, [1:1000] (one static slot) from 2 to 3, and the
// INACTIVE [9:1000] and [10:1000] stay at 0; the ROT disks are not the pool's.
const std::string SSD_GROWTH_PRETTY =
    "┌──────────────┬──────────┬─────────────────┬───────────────────────┬────────────────────────┬───────────────────────┬───────────┐\n"
    "│ BoxId:PoolId │ PoolName │ Affected PDisks │ Static slots on PDisk │ VSlots on PDisk before │ VSlots on PDisk after │ Result    │\n"
    "├──────────────┼──────────┼─────────────────┼───────────────────────┼────────────────────────┼───────────────────────┼───────────┤\n"
    "│ [1:1]        │ ssd      │ 7               │ 0                     │ 1                      │ 2                     │ increased │\n"
    "│ [1:1]        │ ssd      │ 2               │ 0                     │ 0                      │ 0                     │ unchanged │\n"
    "│ [1:1]        │ ssd      │ 1               │ 1                     │ 2                      │ 3                     │ increased │\n"
    "└──────────────┴──────────┴─────────────────┴───────────────────────┴────────────────────────┴───────────────────────┴───────────┘\n";

// Same rows and row order as the pretty table, with counts as JSON numbers and the headings as
// keys. The comparison is exact: unlike the other three forms, this text ends without a newline.
const std::string SSD_GROWTH_JSON = R"([
  {
    "BoxId:PoolId": "[1:1]",
    "PoolName": "ssd",
    "Affected PDisks": 7,
    "Static slots on PDisk": 0,
    "VSlots on PDisk before": 1,
    "VSlots on PDisk after": 2,
    "Result": "increased"
  },
  {
    "BoxId:PoolId": "[1:1]",
    "PoolName": "ssd",
    "Affected PDisks": 2,
    "Static slots on PDisk": 0,
    "VSlots on PDisk before": 0,
    "VSlots on PDisk after": 0,
    "Result": "unchanged"
  },
  {
    "BoxId:PoolId": "[1:1]",
    "PoolName": "ssd",
    "Affected PDisks": 1,
    "Static slots on PDisk": 1,
    "VSlots on PDisk before": 2,
    "VSlots on PDisk after": 3,
    "Result": "increased"
  }
])";

const std::string SSD_GROWTH_CSV =
    "BoxId:PoolId,PoolName,Affected PDisks,Static slots on PDisk,VSlots on PDisk before,VSlots on PDisk after,Result\n"
    "[1:1],ssd,7,0,1,2,increased\n"
    "[1:1],ssd,2,0,0,0,unchanged\n"
    "[1:1],ssd,1,1,2,3,increased\n";

// The header is two adjacent literals that the compiler joins, so the break inside "VSlots on
// PDisk after" adds neither a tab nor a newline.
const std::string SSD_GROWTH_TSV =
    "BoxId:PoolId\tPoolName\tAffected PDisks\tStatic slots on PDisk\tVSlots on PDisk before\tVSlots on PDisk "
    "after\tResult\n"
    "[1:1]\tssd\t7\t0\t1\t2\tincreased\n"
    "[1:1]\tssd\t2\t0\t0\t0\tunchanged\n"
    "[1:1]\tssd\t1\t1\t2\t3\tincreased\n";

// The pool as read, NumGroups raised: what the request must carry.
NSorvanBlobStorage::TDefineStoragePool grown(const nlohmann::json& scenario, const std::string& name,
                                             std::uint32_t num_groups) {
    // num_groups is the pool's new total, not the increment: for "ssd", which has one group,
    // --groups 1 means 2 here. Everything else, the item config generation included, stays as it
    // was read, so a request that drops or alters another field fails the comparison.
    auto pool = pool_record(scenario, name);
    pool.set_numgroups(num_groups);
    return pool;
}

// Checks the whole request: exactly two commands, the pool definition first and a base config
// query second, plus the rollback flag. The ASSERT lines return from this helper only, so a caller
// goes on with its own checks after a failure here.
void expect_growth_request(const TConfigRequest& request, const NSorvanBlobStorage::TDefineStoragePool& pool,
                           bool rollback) {
    EXPECT_EQ(request.rollback(), rollback);
    // Built directly: no check flag whatever the command line.
    TConfigRequest flags = request;
    // With the two expected fields cleared, the message must serialize to zero bytes. This catches
    // any other field being set without having to name it.
    flags.clear_command();
    flags.clear_rollback();
    EXPECT_EQ(flags.ByteSizeLong(), 0u) << short_text(request);
    ASSERT_EQ(request.command_size(), 2) << short_text(request);
    ASSERT_TRUE(request.command(0).has_definestoragepool());
    EXPECT_TRUE(same_message(request.command(0).definestoragepool(), pool))
        << request.command(0).definestoragepool().ShortDebugString() << "\nexpected " << pool.ShortDebugString();
    // The query must come after the definition and carry no options of its own.
    ASSERT_TRUE(request.command(1).has_querybaseconfig());
    EXPECT_EQ(request.command(1).querybaseconfig().ByteSizeLong(), 0u);
}

TEST_F(GroupAddTest, GrowsThePoolAndShowsTheSlotChanges) {
    const auto result = run({"group", "add", "--pool-name", "ssd", "--groups", "1"});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stdout_text, SSD_GROWTH_PRETTY);
    EXPECT_EQ(result.stderr_text, "");  // no "success" line

    expect_growth_request(only_change_request(), grown(initial, "ssd", 2), false);
    // One separate read is expected; the change request brings its own base config query for the
    // state after the change.
    EXPECT_EQ(snapshot_reads(*sim), 1);

    const auto now = state();
    const auto pool = pool_record(now, "ssd");
    EXPECT_EQ(pool.numgroups(), 2u);
    // The request carried the generation as read, since grown() changes only NumGroups; this is
    // the value after the change was applied.
    EXPECT_EQ(pool.itemconfiggeneration(), 6u);
    ASSERT_EQ(group_count(now), group_count(initial) + 1);
    // The id the simulator is expected to give the new group. The null check has to stop the test
    // before the record is indexed below.
    const auto new_group = find_group(now, 2147483649ull);
    ASSERT_FALSE(new_group.is_null());
    EXPECT_EQ(new_group["ErasureSpecies"], "block-4-2");
    // One VSlot per fail domain of block-4-2. It agrees with the table: 7 PDisks and 1 PDisk each
    // gain one slot, 8 in all.
    EXPECT_EQ(vslots_of_group(now, 2147483649ull).size(), 8u);
}

// All cases run against the same simulator and expect the same "before" counts and the same new
// total of 2. That holds only while no run leaves a change behind, so a dry run that did apply
// would also upset the cases after it.
TEST_F(GroupAddTest, DryRunPreviewsInEveryFormatAndChangesNothing) {
    struct Case {
        std::vector<std::string> format;
        std::string stdout_text;
    };
    // The last two cases pick columns by heading, each heading one argument despite its space.
    // Sorting turns the default order 7, 2, 1 into 1, 2, 7.
    const std::vector<Case> cases = {
        {{}, SSD_GROWTH_PRETTY},
        {{"--format", "json"}, SSD_GROWTH_JSON},
        {{"--format", "csv"}, SSD_GROWTH_CSV},
        {{"--format", "tsv"}, SSD_GROWTH_TSV},
        {{"--format", "csv", "--no-header", "--columns", "Affected PDisks", "Result"},
         "7,increased\n2,unchanged\n1,increased\n"},
        {{"--format", "csv", "--no-header", "--sort-by", "Affected PDisks", "--columns", "Affected PDisks"},
         "1\n2\n7\n"},
    };
    for (const Case& c : cases) {
        // Without this the requests of earlier cases would still be in the log when this run's
        // single change request is looked up.
        sim->clear_request_log();
        std::vector<std::string> args = {"--dry-run", "group", "add", "--pool-name", "ssd", "--groups", "1"};
        args.insert(args.end(), c.format.begin(), c.format.end());
        const auto result = run(args);
        const std::string name = c.format.empty() ? "pretty" : c.format[1];
        EXPECT_EQ(result.exit_status, 0) << name << ": " << result.stderr_text;
        EXPECT_EQ(result.stdout_text, c.stdout_text) << name;
        EXPECT_EQ(result.stderr_text, "") << name;
        // Same two commands as the real run; only the rollback flag differs.
        expect_growth_request(only_change_request(), grown(initial, "ssd", 2), true);
    }
    EXPECT_EQ(state()["storage_pools"], initial["storage_pools"]);
    EXPECT_EQ(group_count(state()), group_count(initial));
}

// "SSD" fails although "ssd" exists, so the name is matched with case.
TEST_F(GroupAddTest, PoolNameMustNameExactlyOnePool) {
    struct Case {
        std::string pool_name;
        std::string reason;
    };
    for (const Case& c : {Case{"nope", "Couldn't find storage pool with name nope"},
                          Case{"twin", "Storage pool name twin is not unique"},
                          Case{"SSD", "Couldn't find storage pool with name SSD"}}) {
        for (const std::string form : {"pretty", "json", "quiet"}) {
            sim->clear_request_log();
            std::vector<std::string> args = {"group", "add", "--pool-name", c.pool_name, "--groups", "1"};
            if (form == "json") {
                args.insert(args.end(), {"--format", "json"});
            }
            // --quiet is a global option and goes before the command words, while --format belongs
            // to the command and follows them.
            if (form == "quiet") {
                args.insert(args.begin(), "--quiet");
            }
            const auto result = run(args);
            const std::string name = c.pool_name + " " + form;
            EXPECT_EQ(result.exit_status, 1) << name;
            // JSON puts the bare reason in a status record on standard output; the plain form
            // writes it to standard error after "error, ". With --quiet the exit status is the
            // only sign of failure.
            if (form == "json") {
                EXPECT_EQ(json_lines(result.stdout_text),
                          (std::vector<nlohmann::json>{{{"status", "error"}, {"description", c.reason}}}))
                    << name;
                EXPECT_EQ(result.stderr_text, "") << name;
            } else {
                EXPECT_EQ(result.stdout_text, "") << name;
                EXPECT_EQ(result.stderr_text, form == "quiet" ? "" : "error, " + c.reason + "\n") << name;
            }
            EXPECT_TRUE(change_requests(*sim).empty()) << name;
        }
    }
}

// The four ROT disks are too few fail domains for a block-4-2 group.
TEST_F(GroupAddTest, RefusedGrowthPrintsTheErrorAndNoTable) {
    // The pool starts with no groups, so the request asks for 1. The refusal comes in answer to a
    // complete request without rollback, and the state checks at the end show that neither attempt
    // left anything behind.
    const auto result = run({"group", "add", "--pool-name", "hdd", "--groups", "1"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stdout_text, "");
    EXPECT_EQ(result.stderr_text, "error, add --verbose for more info\n");
    expect_growth_request(only_change_request(), grown(initial, "hdd", 1), false);

    sim->clear_request_log();
    const auto verbose = run({"--verbose", "group", "add", "--pool-name", "hdd", "--groups", "1", "--format", "json"});
    EXPECT_EQ(verbose.exit_status, 1);
    const auto lines = json_lines(verbose.stdout_text);
    ASSERT_EQ(lines.size(), 1u) << verbose.stdout_text;
    EXPECT_EQ(lines[0]["status"], "error");
    const std::string description = lines[0]["description"];
    // rfind with position 0 matches only at the start, so this is a prefix test; the two finds
    // below accept their text anywhere.
    EXPECT_EQ(description.rfind("Request has failed: \n", 0), 0u) << description;
    EXPECT_NE(description.find("failed to allocate group: no group options"), std::string::npos) << description;
    EXPECT_NE(description.find("the pool has 4 such PDisk(s)"), std::string::npos) << description;

    EXPECT_EQ(state()["storage_pools"], initial["storage_pools"]);
    EXPECT_EQ(group_count(state()), group_count(initial));
}

// The pool has 1 group, and 1 + (-2) = -1, which would become 4294967295 in an unsigned 32-bit
// count. The command must fail before it sends a change.
TEST_F(GroupAddTest, GroupCountMustStayWithinTheField) {
    const auto result = run({"group", "add", "--pool-name", "ssd", "--groups", "-2"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.stderr_text.find("Unexpected Error: Pool ssd cannot have -1 groups"), std::string::npos)
        << result.stderr_text;
    EXPECT_TRUE(change_requests(*sim).empty());
}

// In turn: no --groups, no --pool-name, a count that is no number, an unknown format. The last
// word differs in each row, so it serves as the label in failure messages.
TEST_F(GroupAddTest, OptionErrorsSendNothing) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"group", "add", "--pool-name", "ssd"},
             {"group", "add", "--groups", "1"},
             {"group", "add", "--pool-name", "ssd", "--groups", "one"},
             {"group", "add", "--pool-name", "ssd", "--groups", "1", "--format", "xml"},
         }) {
        sim->clear_request_log();
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1) << args.back();
        EXPECT_EQ(result.stdout_text.rfind("To see more info run", 0), 0u) << result.stdout_text;
        expect_nothing_sent(args.back());
    }
}

}  // namespace
}  // namespace vantel::testing
