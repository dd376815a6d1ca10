// group decommit against the simulated cluster: one DecommitGroups with the
// hive and the channel profiles, the option checks made before sending, and
// a refused request ending with status 1.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pool_change_support.h"

namespace vantel::testing {
namespace {

using GroupDecommitTest = PoolChangeTest;

// Kept as text because it serves both as a command-line argument and as the key into blob_depots.
// The checks that need a number spell the same id out again, so a change here has to reach those
// too.
constexpr char PHYSICAL[] = "2147483648";

// Text that does not parse is a non-fatal failure: the test goes on with whatever was read, and
// the text itself is in the failure message.
NSorvanBlobStorage::TDecommitGroups decommit_of(const std::string& text) {
    NSorvanBlobStorage::TDecommitGroups command;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &command)) << text;
    return command;
}

// Puts a global option in front of "group". The list is taken by value, so the same case can be
// run again with another option.
std::vector<std::string> with_first(const std::string& global, std::vector<std::string> args) {
    args.insert(args.begin(), global);
    return args;
}

std::vector<std::string> decommit(std::vector<std::string> options) {
    std::vector<std::string> args = {"group", "decommit"};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

// Each case gives the options and the exact command they must turn into. The test follows that
// command through: the output, the single request in the log, its content, and then the state the
// controller keeps.
TEST_F(GroupDecommitTest, SendsOneCommandWithTheHiveAndProfiles) {
    struct Case {
        std::vector<std::string> options;
        std::string command;  // the DecommitGroups sent, in text form
    };
    // The second case gives no snapshot pool, so the log pool fills both System profiles. A count
    // after the star is carried over, "ssd*3" giving Count: 3, and a bare "hdd" means Count: 1.
    const std::vector<Case> cases = {
        {{"--group-ids", PHYSICAL, "--hive-id", "72057594037968897"},
         "GroupIds: 2147483648 HiveId: 72057594037968897"},
        {{"--group-ids", PHYSICAL, "--database", "/Root/db", "--log-channel-sp", "ssd", "--data-channel-sp", "ssd*3",
          "hdd"},
         "GroupIds: 2147483648 Database: '/Root/db'"
         " ChannelProfiles { StoragePoolName: 'ssd' ChannelKind: System }"
         " ChannelProfiles { StoragePoolName: 'ssd' ChannelKind: System }"
         " ChannelProfiles { StoragePoolName: 'ssd' Count: 3 ChannelKind: Data }"
         " ChannelProfiles { StoragePoolName: 'hdd' Count: 1 ChannelKind: Data }"},
        // Repeats are kept, over one option or several; the snapshot
        // channel gets its own pool.
        {{"--group-ids", PHYSICAL, PHYSICAL, "--hive-id", "7", "--group-ids", PHYSICAL, "--log-channel-sp", "ssd",
          "--snapshot-channel-sp", "virtual", "--data-channel-sp", "hdd*2"},
         "GroupIds: [2147483648, 2147483648, 2147483648] HiveId: 7"
         " ChannelProfiles { StoragePoolName: 'ssd' ChannelKind: System }"
         " ChannelProfiles { StoragePoolName: 'virtual' ChannelKind: System }"
         " ChannelProfiles { StoragePoolName: 'hdd' Count: 2 ChannelKind: Data }"},
    };
    for (const Case& c : cases) {
        // Every case decommits the same group, so the state left by the one before has to go.
        // Clearing the log afterwards leaves this run's request alone in it.
        sim->load_scenario(initial.dump());
        sim->clear_request_log();
        const auto result = run(decommit(c.options));
        EXPECT_EQ(result.exit_status, 0) << c.command << ": " << result.stderr_text;
        EXPECT_EQ(result.stderr_text, "success\n") << c.command;
        EXPECT_EQ(result.stdout_text, "") << c.command;
        // No snapshot is read: the request is the only one.
        ASSERT_EQ(sim->request_log().size(), 1u) << c.command;
        const TConfigRequest request = only_change_request();
        // A real run must not ask for a rollback; the dry-run test below expects the opposite.
        EXPECT_FALSE(request.rollback());
        ASSERT_EQ(request.command_size(), 1) << short_text(request);
        ASSERT_TRUE(request.command(0).has_decommitgroups());
        const auto expected = decommit_of(c.command);
        EXPECT_TRUE(same_message(request.command(0).decommitgroups(), expected))
            << short_text(request) << "\nexpected " << expected.ShortDebugString();
        // With its commands removed, a request that sets nothing else serialises to zero bytes.
        // This catches any other field being set without listing them by name.
        TConfigRequest flags = request;
        flags.clear_command();
        EXPECT_EQ(flags.ByteSizeLong(), 0u) << short_text(request);

        // The controller keeps what the blob depot is to be set up with.
        const auto now = state();
        EXPECT_EQ(find_group(now, 2147483648ull)["VirtualGroupInfo"].value("DecommitStatus", ""), "PENDING");
        // The stored command names its group once, however often the request did: the third case
        // sends the id three times and still expects a single one here. The other fields are kept
        // as sent.
        auto owner = expected;
        owner.clear_groupids();
        owner.add_groupids(2147483648u);
        EXPECT_TRUE(same_message(message_of<NSorvanBlobStorage::TDecommitGroups>(now["blob_depots"][PHYSICAL]), owner))
            << now["blob_depots"].dump();
    }
}

// The hive and group ids are valid in every case, so the channel options alone cause the refusal,
// and it must come before anything is sent.
TEST_F(GroupDecommitTest, ChannelOptionsNeedTheLogAndDataPools) {
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // The log pool is asked for first: with only a snapshot pool given both required pools are
    // missing, and the message names the log one.
    const std::vector<Case> cases = {
        {{"--snapshot-channel-sp", "x"}, "--log-channel-sp must be specified"},
        {{"--data-channel-sp", "ssd"}, "--log-channel-sp must be specified"},
        {{"--log-channel-sp", "ssd"}, "--data-channel-sp must be specified"},
        {{"--log-channel-sp", "ssd", "--snapshot-channel-sp", "hdd"}, "--data-channel-sp must be specified"},
        // An empty list is no value.
        {{"--data-channel-sp", "--log-channel-sp", "ssd"}, "--data-channel-sp must be specified"},
    };
    for (const Case& c : cases) {
        // The message and status must be the same under --quiet, which does not silence errors.
        for (const bool quiet : {false, true}) {
            sim->clear_request_log();
            std::vector<std::string> args = decommit({"--group-ids", PHYSICAL, "--hive-id", "7"});
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (quiet) {
                args.insert(args.begin(), "--quiet");
            }
            const auto result = run(args);
            const std::string name = c.options[0] + (quiet ? " quiet" : "");
            EXPECT_EQ(result.exit_status, 1) << name;
            EXPECT_EQ(result.stderr_text, c.message + "\n") << name;
            EXPECT_EQ(result.stdout_text, "") << name;
            expect_nothing_sent(name);
        }
    }
}

// The log pool and the hive are given, so the count "x" is the one thing wrong with these options.
TEST_F(GroupDecommitTest, MalformedChannelCountIsAnUnexpectedError) {
    const auto result = run(decommit({"--group-ids", PHYSICAL, "--hive-id", "7", "--log-channel-sp", "ssd",
                                      "--data-channel-sp", "ssd*x"}));
    EXPECT_EQ(result.exit_status, 1);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check. Whatever follows the first line is left open.
    EXPECT_EQ(result.stderr_text.rfind("Unexpected Error: Invalid channel count 'x' in data channel specifier ssd*x\n",
                                       0),
              0u)
        << result.stderr_text;
    expect_nothing_sent("ssd*x");
}

// Every script that checks the exit status must see the refusal.
TEST_F(GroupDecommitTest, RefusedRequestEndsWithStatusOne) {
    struct Case {
        std::vector<std::string> options;
        std::string reason;  // part of the controller's description
    };
    // In turn: an unknown group, a good group together with an unknown one, the static group, and
    // a log pool that does not exist. Unlike the option errors, these pass the tool's own checks
    // and are refused by the controller.
    const std::vector<Case> cases = {
        {{"--group-ids", "2147483700", "--hive-id", "7"}, "Group not found GroupId# 2147483700"},
        {{"--group-ids", PHYSICAL, "2147483700", "--hive-id", "7"}, "Group not found GroupId# 2147483700"},
        {{"--group-ids", "0", "--hive-id", "7"}, "Static group cannot be decommitted"},
        {{"--group-ids", PHYSICAL, "--hive-id", "7", "--log-channel-sp", "nope", "--data-channel-sp", "ssd"},
         "StoragePoolName# nope"},
    };
    // The scenario is not reloaded between cases, as no refused request may change it; the checks
    // after the loop cover all of them together.
    for (const Case& c : cases) {
        sim->clear_request_log();
        const auto result = run(decommit(c.options));
        EXPECT_EQ(result.exit_status, 1) << c.reason;
        EXPECT_EQ(result.stderr_text, "error, add --verbose for more info\n") << c.reason;
        // Counted before the quiet and verbose runs, which add requests of their own to the log.
        EXPECT_EQ(change_requests(*sim).size(), 1u) << c.reason;
        // The refusal is shown even under --quiet.
        const auto quiet = run(with_first("--quiet", decommit(c.options)));
        EXPECT_EQ(quiet.exit_status, 1) << c.reason;
        EXPECT_EQ(quiet.stderr_text, "error, add --verbose for more info\n") << c.reason;

        // With --verbose the controller's description takes the place of the short hint, so the
        // reason for each case can be checked only here.
        const auto detailed = run(with_first("--verbose", decommit(c.options)));
        EXPECT_EQ(detailed.exit_status, 1) << c.reason;
        EXPECT_NE(detailed.stderr_text.find("error, Request has failed: \n"), std::string::npos) << c.reason;
        EXPECT_NE(detailed.stderr_text.find(c.reason), std::string::npos) << detailed.stderr_text;
    }
    // The second case also names a group that could be decommitted, so an empty blob_depots shows
    // that a request is refused as a whole and not applied in part.
    EXPECT_EQ(state()["blob_depots"], nlohmann::json::object());
    EXPECT_TRUE(find_group(state(), 2147483648ull)["VirtualGroupInfo"].is_null());
}

TEST_F(GroupDecommitTest, DryRunChangesNothing) {
    const auto result = run({"--dry-run", "group", "decommit", "--group-ids", PHYSICAL, "--hive-id", "7"});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    // A dry run still goes to the controller as a full change request and differs by the rollback
    // flag. That is how it can report a refusal without leaving the group changed.
    EXPECT_TRUE(only_change_request().rollback());
    EXPECT_TRUE(find_group(state(), 2147483648ull)["VirtualGroupInfo"].is_null());

    // A dry run the controller would refuse is still a failure.
    sim->clear_request_log();
    // The static group is refused here just as in a real run, with the same status and hint.
    const auto refused = run({"--dry-run", "group", "decommit", "--group-ids", "0", "--hive-id", "7"});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.stderr_text, "error, add --verbose for more info\n");
}

TEST_F(GroupDecommitTest, OptionErrorsSendNothing) {
    // In turn: no group ids, neither a hive nor a database, both of them at once, an id that is
    // not a number, and a --format option.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--hive-id", "7"},
             {"--group-ids", PHYSICAL},
             {"--group-ids", PHYSICAL, "--hive-id", "7", "--database", "/Root/db"},
             {"--group-ids", "x", "--hive-id", "7"},
             {"--group-ids", PHYSICAL, "--hive-id", "7", "--format", "json"},
         }) {
        sim->clear_request_log();
        const auto result = run(decommit(options));
        EXPECT_EQ(result.exit_status, 1) << options.back();
        // The help hint on stdout marks these as usage errors. The missing channel pools tested
        // above also end with status 1 but leave stdout empty.
        EXPECT_EQ(result.stdout_text.rfind("To see more info run", 0), 0u) << result.stdout_text;
        expect_nothing_sent(options.back());
    }
    // Ids outside the field are refused rather than wrapped onto another group.
    const auto wrapped = run(decommit({"--group-ids", "6442450944", "--hive-id", "7"}));
    // 6442450944 is 4294967296 + 2147483648, so its low 32 bits alone would name the PHYSICAL
    // group, which exists and can be decommitted.
    EXPECT_EQ(wrapped.exit_status, 1);
    EXPECT_EQ(wrapped.stderr_text.rfind("Unexpected Error: Value 6442450944 of --group-ids is out of range\n", 0), 0u)
        << wrapped.stderr_text;
    expect_nothing_sent("6442450944");
}

}  // namespace
}  // namespace vantel::testing
