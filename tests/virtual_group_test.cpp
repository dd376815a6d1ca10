// group virtual create and cancel, and pool create virtual, against the
// simulated cluster.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/pool_change_support.h"

namespace vantel::testing {
namespace {

using VirtualGroupCreateTest = PoolChangeTest;

// EXPECT_TRUE rather than ASSERT_TRUE, since the ASSERT macros return without a value and so do
// not compile in a function that returns a message. A text that does not parse therefore fails the
// test and shows itself, and the caller goes on with whatever was parsed.
template <class Message>
Message parse_text(const std::string& text) {
    Message message;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
    return message;
}

// Takes the first list by value, so shared lists such as CREATE stay as they are. Calls nest from
// the inside out: with(with(CREATE, {"--name", "vg1"}), GOOD_POOLS) gives the command words, then
// the name, then the pools.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Just the command words. Options of the command go behind them, while --quiet and --dry-run are
// put in front.
const std::vector<std::string> CREATE = {"group", "virtual", "create"};
// A hive and pools that exist: creation works.
const std::vector<std::string> GOOD_POOLS = {"--hive-id", "72057594037968897", "--storage-pool-name", "virtual",
                                             "--log-channel-sp", "ssd", "--data-channel-sp", "ssd*2", "hdd"};

// Virtual groups by name in the cluster now.
nlohmann::json virtual_group(const nlohmann::json& scenario, const std::string& name) {
    // The scenario is const, and operator[] on a const json needs the key to exist, so both keys
    // must be in every state passed in.
    for (const auto& group : scenario["base_config"]["Group"]) {
        // contains() comes first for the same reason: a group without VirtualGroupInfo is passed
        // over before the key is read. value() covers an entry that has the info but no Name.
        if (group.contains("VirtualGroupInfo") && group["VirtualGroupInfo"].value("Name", "") == name) {
            return group;
        }
    }
    // Becomes a JSON null, which callers tell from a group with is_null().
    return nullptr;
}

// Snapshot reads of the wait loop: virtual groups only, past the cache.
int polls(const SimProcess& sim) {
    int count = 0;
    for (const auto& entry : sim.request_log()) {
        // Log entries without a request text have nothing to parse and do not count.
        if (!entry.contains("request")) {
            continue;
        }
        const TConfigRequest request = parse_request_text(entry["request"].get<std::string>());
        // The order of the two tests matters: command(0) is read only once is_snapshot_read has
        // accepted the request. The virtualgroupsonly flag then tells a poll from other snapshot
        // reads.
        if (is_snapshot_read(request) && request.command(0).querybaseconfig().virtualgroupsonly()) {
            ++count;
        }
    }
    return count;
}

// Several names make one request with a command for each, in the order given, so the controller
// accepts or refuses them together. The commands differ in nothing but the name.
TEST_F(VirtualGroupCreateTest, OneCommandPerNameWithTheSameProfiles) {
    // --name takes every word up to the next option, so GOOD_POOLS can follow the names directly:
    // its first word is an option and ends the list.
    const auto result = run(with(with(CREATE, {"--name", "vg1", "vg2", "vg3"}), GOOD_POOLS));
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    EXPECT_EQ(result.stdout_text, "");
    ASSERT_EQ(sim->request_log().size(), 1u);  // no snapshot, no wait
    const TConfigRequest request = only_change_request();
    EXPECT_FALSE(request.rollback());
    // ASSERT, because command(i) is indexed up to 2 below.
    ASSERT_EQ(request.command_size(), 3);
    // The order is part of what is checked: two System profiles, then the Data profiles as typed.
    // Without --snapshot-channel-sp the second System profile repeats the log pool, hence ssd
    // twice. "ssd*2" becomes Count 2, and "hdd" without a number becomes Count 1.
    const std::string profiles =
        " ChannelProfiles { StoragePoolName: 'ssd' ChannelKind: System }"
        " ChannelProfiles { StoragePoolName: 'ssd' ChannelKind: System }"
        " ChannelProfiles { StoragePoolName: 'ssd' Count: 2 ChannelKind: Data }"
        " ChannelProfiles { StoragePoolName: 'hdd' Count: 1 ChannelKind: Data }";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "vg" + std::to_string(i + 1);
        const auto expected = parse_text<NSorvanBlobStorage::TAllocateVirtualGroup>(
            "Name: '" + name + "' HiveId: 72057594037968897 StoragePoolName: 'virtual'" + profiles);
        ASSERT_TRUE(request.command(i).has_allocatevirtualgroup());
        EXPECT_TRUE(same_message(request.command(i).allocatevirtualgroup(), expected)) << short_text(request);
        // The groups exist in the cluster although nothing waited for them.
        EXPECT_FALSE(virtual_group(state(), name).is_null()) << name;
    }
}

// The other way to name the pool and the owner: "1:4" splits into box 1 and pool 4, and --database
// takes the place of --hive-id, so the expected message has no HiveId. With --snapshot-channel-sp
// given, the second System profile is hdd instead of a copy of the log pool.
TEST_F(VirtualGroupCreateTest, StoragePoolIdAndDatabase) {
    const auto result = run(with(CREATE, {"--name", "vg1", "--database", "/Root/db", "--storage-pool-id", "1:4",
                                          "--log-channel-sp", "ssd", "--snapshot-channel-sp", "hdd",
                                          "--data-channel-sp", "ssd"}));
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    const TConfigRequest request = only_change_request();
    ASSERT_EQ(request.command_size(), 1);
    const auto expected = parse_text<NSorvanBlobStorage::TAllocateVirtualGroup>(
        "Name: 'vg1' Database: '/Root/db' StoragePoolId { BoxId: 1 StoragePoolId: 4 }"
        " ChannelProfiles { StoragePoolName: 'ssd' ChannelKind: System }"
        " ChannelProfiles { StoragePoolName: 'hdd' ChannelKind: System }"
        " ChannelProfiles { StoragePoolName: 'ssd' Count: 1 ChannelKind: Data }");
    EXPECT_TRUE(same_message(request.command(0).allocatevirtualgroup(), expected)) << short_text(request);
    const auto group = virtual_group(state(), "vg1");
    ASSERT_FALSE(group.is_null());
    EXPECT_EQ(number_or(group, "StoragePoolId"), 4u);
}

TEST_F(VirtualGroupCreateTest, MalformedStoragePoolIdSendsNothing) {
    // Each text breaks the form in its own way: a letter, a missing half, a third part, a sign or
    // a blank. 99999999999999999999 has digits only, but is above 18446744073709551615, the
    // largest 64-bit number.
    for (const std::string text : {"1:x", "1", "1:2:3", ":4", "1:", "-1:4", "1 :4", "99999999999999999999:1", ""}) {
        for (const bool quiet : {false, true}) {
            // Cleared each round, so that expect_nothing_sent judges this run alone.
            sim->clear_request_log();
            std::vector<std::string> args = with(CREATE, {"--name", "vg1", "--hive-id", "7", "--storage-pool-id", text,
                                                          "--log-channel-sp", "ssd", "--data-channel-sp", "ssd"});
            if (quiet) {
                args.insert(args.begin(), "--quiet");
            }
            const auto result = run(args);
            EXPECT_EQ(result.exit_status, 1) << text;
            // The same text is expected in both rounds, so --quiet must not hide this error.
            EXPECT_EQ(result.stderr_text, "Invalid --storage-pool-id=" + text + " format, <number>:<number> expected\n")
                << text;
            EXPECT_EQ(result.stdout_text, "") << text;
            expect_nothing_sent(text);
        }
    }
}

TEST_F(VirtualGroupCreateTest, OptionErrorsSendNothing) {
    // Every row breaks one rule and is otherwise complete: no --name, neither --hive-id nor
    // --database, no pool, the pool given both by name and by id, no log channel pool, no data
    // channel pool.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--hive-id", "7", "--storage-pool-name", "virtual", "--log-channel-sp", "ssd", "--data-channel-sp", "s"},
             {"--name", "vg", "--storage-pool-name", "virtual", "--log-channel-sp", "ssd", "--data-channel-sp", "s"},
             {"--name", "vg", "--hive-id", "7", "--log-channel-sp", "ssd", "--data-channel-sp", "s"},
             {"--name", "vg", "--hive-id", "7", "--storage-pool-name", "virtual", "--storage-pool-id", "1:4",
              "--log-channel-sp", "ssd", "--data-channel-sp", "s"},
             {"--name", "vg", "--hive-id", "7", "--storage-pool-name", "virtual", "--data-channel-sp", "s"},
             {"--name", "vg", "--hive-id", "7", "--storage-pool-name", "virtual", "--log-channel-sp", "ssd"},
         }) {
        sim->clear_request_log();
        const auto result = run(with(CREATE, options));
        EXPECT_EQ(result.exit_status, 1) << options[0] << " " << options[2];
        // rfind with position 0 looks at the start of the text only, so this is a prefix test. The
        // hint goes to stdout, unlike the error about the channel count below.
        EXPECT_EQ(result.stdout_text.rfind("To see more info run", 0), 0u) << result.stdout_text;
        expect_nothing_sent(options[0]);
    }
    // Kept out of the table because it is reported differently: all options are present, and the
    // error comes from reading the part after the "*", so it appears on stderr with the bad count
    // in it. It still has to come before a request is sent.
    const auto count = run(with(with(CREATE, {"--name", "vg"}), {"--hive-id", "7", "--storage-pool-name", "virtual",
                                                                 "--log-channel-sp", "ssd", "--data-channel-sp",
                                                                 "ssd*two"}));
    EXPECT_EQ(count.exit_status, 1);
    EXPECT_EQ(count.stderr_text.rfind("Unexpected Error: Invalid channel count 'two'", 0), 0u) << count.stderr_text;
    expect_nothing_sent("ssd*two");
}

// With --wait the log holds the change request and the polls, so the two are counted apart instead
// of checking the size of the whole log.
TEST_F(VirtualGroupCreateTest, WaitEndsWhenEveryGroupWorks) {
    const auto result = run(with(with(CREATE, {"--name", "vg1", "vg2", "--wait"}), GOOD_POOLS));
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    EXPECT_EQ(change_requests(*sim).size(), 1u);
    // Both groups are WORKING by the first poll (steps take no time here).
    EXPECT_EQ(polls(*sim), 1);
    for (const char* name : {"vg1", "vg2"}) {
        EXPECT_EQ(virtual_group(state(), name)["VirtualGroupInfo"]["State"], "WORKING") << name;
    }
}

// The request itself is accepted, which is why "success" comes first; the failure shows only in
// the state read by the wait. It turns the exit status to 1, and each failed group gets its own
// line in the order of the names.
TEST_F(VirtualGroupCreateTest, WaitReportsGroupsThatFailed) {
    // A channel pool that does not exist: the blob depots cannot be set up.
    const auto result = run(with(CREATE, {"--name", "vg1", "vg2", "--wait", "--hive-id", "7", "--storage-pool-name",
                                          "virtual", "--log-channel-sp", "ssd", "--data-channel-sp", "nope"}));
    EXPECT_EQ(result.exit_status, 1);
    const std::string reason = "storage pool for channel profile not found StoragePoolName# nope";
    EXPECT_EQ(result.stderr_text,
              "success\nSome of groups were not created:\nvg1: " + reason + "\nvg2: " + reason + "\n");
    // A failed group will not get any further, so the first poll is also the last.
    EXPECT_EQ(polls(*sim), 1);
    // The text printed for a group is the ErrorReason the cluster keeps for it.
    EXPECT_EQ(virtual_group(state(), "vg1")["VirtualGroupInfo"]["ErrorReason"], reason);
}

// A refused request created nothing: there is nothing to wait for.
TEST_F(VirtualGroupCreateTest, RefusedRequestEndsWithoutWaiting) {
    // Takes the name vg1, so that the requests below are refused.
    ASSERT_EQ(run(with(with(CREATE, {"--name", "vg1"}), GOOD_POOLS)).exit_status, 0);
    sim->clear_request_log();
    for (const bool wait : {false, true}) {
        // vg2 is free and stands before the taken vg1. That lets the last check of the test show
        // that a refused request leaves nothing behind, not even from a command ahead of the bad
        // one.
        std::vector<std::string> args = with(with(CREATE, {"--name", "vg2", "vg1"}), GOOD_POOLS);
        if (wait) {
            args.push_back("--wait");
        }
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1) << wait;
        EXPECT_EQ(result.stderr_text, "error, add --verbose for more info\n") << wait;
        EXPECT_EQ(polls(*sim), 0) << wait;
    }
    EXPECT_TRUE(virtual_group(state(), "vg2").is_null());
}

// The request goes out with rollback set and the cluster keeps no group. A wait would look for a
// group that is not there, so --wait has no effect here.
TEST_F(VirtualGroupCreateTest, DryRunReturnsRightAfterReporting) {
    const auto result = run(with(with({"--dry-run"}, with(CREATE, {"--name", "vg1", "--wait"})), GOOD_POOLS));
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    EXPECT_TRUE(only_change_request().rollback());
    EXPECT_EQ(polls(*sim), 0);
    EXPECT_TRUE(virtual_group(state(), "vg1").is_null());
}

// Steps that take a while: the wait polls until the groups get there, and a
// group cancelled meanwhile ends the wait instead of holding it forever.
class VirtualGroupSlowTest : public PoolChangeTest {
protected:
    // gtest calls this once per test suite. VirtualGroupCancelTest is an alias of this class but a
    // suite of its own, so its tests get the same slow start. 1500 is the 1.5 s step that the
    // tests below count on.
    static void SetUpTestSuite() { start(pool_changes_options("1500")); }
};

TEST_F(VirtualGroupSlowTest, WaitPollsOnceASecondUntilWorking) {
    const auto result = run(with(with(CREATE, {"--name", "vg1", "--wait"}), GOOD_POOLS));
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    // NEW at the first poll, WORKING once 1.5 s have passed: two or three
    // polls a second apart, depending on how long the first one took.
    EXPECT_GE(polls(*sim), 2);
    // A first poll at 0.1 s is followed by polls at 1.1 s and 2.1 s, three in all. If the first
    // comes later than 0.5 s, the second already falls after the step and ends the wait.
    EXPECT_LE(polls(*sim), 3);
}

// Two runs of the tool overlap: the thread creates vg1 and waits, while the test watches the
// cluster for the group and cancels it. The wait must notice that the name is gone and end with an
// error.
TEST_F(VirtualGroupSlowTest, GroupCancelledDuringTheWait) {
    ProcessResult waiting;
    // The thread writes its result into this local variable, so it must not be read before join().
    std::thread waiter([&] { waiting = run(with(with(CREATE, {"--name", "vg1", "--wait"}), GOOD_POOLS)); });
    // Cancel the group as soon as it exists, well before its step is due.
    nlohmann::json group;
    // At most 100 sleeps of 10 ms, about one second, which leaves part of the 1.5 s step for the
    // cancel. The loop ends as soon as the group is seen.
    for (int i = 0; i < 100 && group.is_null(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        group = virtual_group(state(), "vg1");
    }
    ASSERT_FALSE(group.is_null());
    // The command takes an id, not a name, and the id is known only from the cluster's state.
    const auto cancel =
        run({"group", "virtual", "cancel", "--group-id", std::to_string(number_or(group, "GroupId"))});
    waiter.join();
    EXPECT_EQ(cancel.exit_status, 0) << cancel.stderr_text;
    EXPECT_EQ(waiting.exit_status, 1);
    // "success" belongs to the create request, which went through before the cancel. The line
    // about vg1 is from the wait.
    EXPECT_EQ(waiting.stderr_text, "success\nSome of groups were not created:\nvg1: virtual group not found\n");
}

using VirtualGroupCancelTest = VirtualGroupSlowTest;

// Needs the slow simulator: there the new group is still being created when the cancel arrives.
// With steps that take no time it would already be WORKING.
TEST_F(VirtualGroupCancelTest, CancelsACreation) {
    ASSERT_EQ(run(with(with(CREATE, {"--name", "vg1"}), GOOD_POOLS)).exit_status, 0);
    // Read before the cancel, because the group is gone afterwards.
    const auto group_id = number_or(virtual_group(state(), "vg1"), "GroupId");
    // Drops the create request, so that only_change_request finds the cancel alone.
    sim->clear_request_log();
    const auto result = run({"group", "virtual", "cancel", "--group-id", std::to_string(group_id)});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    const TConfigRequest request = only_change_request();
    EXPECT_FALSE(request.rollback());
    ASSERT_EQ(request.command_size(), 1);
    ASSERT_TRUE(request.command(0).has_cancelvirtualgroup());
    EXPECT_EQ(request.command(0).cancelvirtualgroup().groupid(), group_id);
    EXPECT_TRUE(virtual_group(state(), "vg1").is_null());
}

// The refusal comes from the controller, so the request is sent, in contrast to the malformed ids
// in the next test. The plain run prints a general line, and the reason appears only with
// --verbose.
TEST_F(VirtualGroupCancelTest, RefusedCancelEndsWithStatusOne) {
    struct Case {
        std::string group_id;
        std::string reason;
    };
    // One id that no group has, and one of a group that exists but is not in a state that can be
    // cancelled.
    for (const Case& c : {Case{"2147483700", "Group not found GroupId# 2147483700"},
                          Case{"2147483648", "Group is neither being created nor decommitted"}}) {
        sim->clear_request_log();
        const auto result = run({"group", "virtual", "cancel", "--group-id", c.group_id});
        EXPECT_EQ(result.exit_status, 1) << c.group_id;
        EXPECT_EQ(result.stderr_text, "error, add --verbose for more info\n") << c.group_id;
        // Has to stand before the verbose run, which adds a second change request to the log.
        EXPECT_EQ(only_change_request().command(0).cancelvirtualgroup().groupid(), std::stoull(c.group_id));

        const auto verbose = run({"--verbose", "group", "virtual", "cancel", "--group-id", c.group_id});
        EXPECT_EQ(verbose.exit_status, 1);
        EXPECT_NE(verbose.stderr_text.find(c.reason), std::string::npos) << verbose.stderr_text;
    }
}

TEST_F(VirtualGroupCancelTest, BadGroupIdsSendNothing) {
    // No id at all, no number, a number one above the 32-bit limit of 4294967295, and a negative
    // one. The last is written with "=" so that -1 belongs to the option's own word.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"group", "virtual", "cancel"},
             {"group", "virtual", "cancel", "--group-id", "x"},
             {"group", "virtual", "cancel", "--group-id", "4294967296"},
             {"group", "virtual", "cancel", "--group-id=-1"},
         }) {
        sim->clear_request_log();
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1) << args.back();
        expect_nothing_sent(args.back());
    }
}

using PoolCreateVirtualTest = PoolChangeTest;

// The user gives the box, the name and perhaps a kind; the erasure 'none' and the VDisk kind
// 'Default' are filled in by the command.
TEST_F(PoolCreateVirtualTest, DefinesANoneErasurePool) {
    struct Case {
        std::vector<std::string> options;
        std::string command;
    };
    const std::vector<Case> cases = {
        {{"--box-id", "1", "--name", "vpool"}, "BoxId: 1 Name: 'vpool' ErasureSpecies: 'none' VDiskKind: 'Default'"},
        {{"--box-id", "1", "--name", "vpool", "--kind", "blob-depot"},
         "BoxId: 1 Name: 'vpool' ErasureSpecies: 'none' VDiskKind: 'Default' Kind: 'blob-depot'"},
    };
    for (const Case& c : cases) {
        // Back to the starting state for each case. Otherwise the second would find the name vpool
        // taken and would not get id 5 either.
        sim->load_scenario(initial.dump());
        sim->clear_request_log();
        std::vector<std::string> args = {"pool", "create", "virtual"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 0) << c.command << ": " << result.stderr_text;
        EXPECT_EQ(result.stderr_text, "success\n");
        ASSERT_EQ(sim->request_log().size(), 1u);
        const TConfigRequest request = only_change_request();
        EXPECT_FALSE(request.rollback());
        ASSERT_EQ(request.command_size(), 1);
        const auto expected = parse_text<NSorvanBlobStorage::TDefineStoragePool>(c.command);
        EXPECT_TRUE(same_message(request.command(0).definestoragepool(), expected)) << short_text(request);

        // The controller gave it the next id of the box.
        const auto pool = pool_record(state(), "vpool");
        EXPECT_EQ(pool.storagepoolid(), 5u);
        // Without --kind both sides give the field's default, so one check serves both cases.
        EXPECT_EQ(pool.kind(), expected.kind());
    }
}

// The options are well formed, so one request is sent in each round and the controller turns it
// down.
TEST_F(PoolCreateVirtualTest, RefusalsEndWithStatusOne) {
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--box-id", "1", "--name", "virtual"},  // the name is taken in box 1
             {"--box-id", "9", "--name", "vpool"},    // no such box
         }) {
        sim->clear_request_log();
        std::vector<std::string> args = {"pool", "create", "virtual"};
        args.insert(args.end(), options.begin(), options.end());
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1) << options[1];
        EXPECT_EQ(result.stderr_text, "error, add --verbose for more info\n") << options[1];
        EXPECT_EQ(change_requests(*sim).size(), 1u);
    }
    // After both refusals the list of pools is as it was at the start.
    EXPECT_EQ(state()["storage_pools"], initial["storage_pools"]);
}

TEST_F(PoolCreateVirtualTest, DryRunAndOptionErrors) {
    // A success shows even under --quiet.
    const auto dry = run({"--quiet", "--dry-run", "pool", "create", "virtual", "--box-id", "1", "--name", "vpool"});
    EXPECT_EQ(dry.exit_status, 0) << dry.stderr_text;
    EXPECT_EQ(dry.stderr_text, "success\n");
    EXPECT_TRUE(only_change_request().rollback());
    // The run reports success, but rollback keeps the new pool out of the cluster.
    EXPECT_EQ(state()["storage_pools"], initial["storage_pools"]);

    // No box, no name, and a box id that is not a number: these end before a request is sent.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--name", "vpool"},
             {"--box-id", "1"},
             {"--box-id", "one", "--name", "vpool"},
         }) {
        sim->clear_request_log();
        std::vector<std::string> args = {"pool", "create", "virtual"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(run(args).exit_status, 1) << options[0];
        expect_nothing_sent(options[0]);
    }
}

}  // namespace
}  // namespace vantel::testing
