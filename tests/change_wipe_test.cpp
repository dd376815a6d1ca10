// vdisk wipe against the simulated cluster: the failure-model check made
// before anything is sent, the safety switch, and one request per VDisk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/change_support.h"

namespace vantel::testing {
namespace {

// Takes vdisk wipe through its gates in order: the ids are looked up, the groups' failure model is
// checked, --run is demanded, and only then does one request per VDisk go to the controller. Tests
// stop the command at different gates and compare its output, the logged requests and the Status
// of the group members. The fixture's helpers pick members by group and domain, build the argument
// list and edit the cluster state before a run. The three group numbers are consecutive and print
// in ids as 80000000, 80000001 and 80000002.
constexpr std::uint64_t kBlock = 2147483648;  // block-4-2 groups of the generated cluster
constexpr std::uint64_t kBlock2 = 2147483649;
constexpr std::uint64_t kBlock3 = 2147483650;

// Compared as exact text: after "error, " in the plain output, and alone as the description in
// JSON.
const std::string kSafety = "For safety reasons the command is not run by default, use --run to run the command";

// A wiped VDisk replicates for an hour, so the state shows what was wiped.
class WipeTest : public ChangeTest {
protected:
    static void SetUpTestSuite() {
        SimOptions options;
        options.args = {"--replication-ms", "3600000"};
        start(std::move(options));
    }

    // Finds a member by domain only, so where a group has several realms the first record wins. A
    // missing member marks the test as failed but does not stop it, because gtest's fatal checks
    // cannot be used in a function that returns a value.
    static nlohmann::json member(const nlohmann::json& state, std::uint64_t group, std::uint64_t domain) {
        for (const auto& vslot : vslots_of_group(state, group)) {
            if (number_or(vslot, "FailDomainIdx") == domain) {
                return vslot;
            }
        }
        ADD_FAILURE() << "no member " << group << " " << domain;
        return nullptr;
    }
    // Built from the initial state and without a generation, so the id stays usable after edits
    // and earlier wipes.
    static std::string id(std::uint64_t group, std::uint64_t domain) {
        return any_generation_id(member(initial, group, domain));
    }
    // Reads the live state on each call, so it must come after the command under test. A slot
    // without a Status gives an empty string.
    static std::string status_of(std::uint64_t group, std::uint64_t domain) {
        return member(state(), group, domain).value("Status", "");
    }
    // Marks members of a block-4-2 group as not ready in the controller's view.
    static void fail_members(std::uint64_t group, const std::vector<std::uint64_t>& domains) {
        // edit_scenario() reloads the state and clears the request log, so members have to be
        // failed before the run whose requests are counted.
        edit_scenario([&](nlohmann::json& s) {
            for (auto& vslot : s["base_config"]["VSlot"]) {
                if (number_or(vslot, "GroupId") == group &&
                    std::count(domains.begin(), domains.end(), number_or(vslot, "FailDomainIdx"))) {
                    // Both fields change together, so that the record does not say ready in one
                    // place and failed in the other.
                    vslot["Status"] = "ERROR";
                    vslot["Ready"] = false;
                }
            }
        });
    }
    // Each id becomes its own argument after a single --vdisk-ids. The extra arguments follow
    // directly, so the first of them has to be an option or it would be taken for another id.
    static std::vector<std::string> wipe_args(const std::vector<std::string>& ids,
                                              const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"vdisk", "wipe", "--vdisk-ids"};
        args.insert(args.end(), ids.begin(), ids.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    // The order expected of wipe requests. Tuples compare from left to right, so the group decides
    // first, then the node, the PDisk and the slot.
    static std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t> wipe_key(
        const NSorvanBlobStorage::TWipeVDisk& wipe) {
        return {wipe.vdiskid().groupid(), wipe.vslotid().nodeid(), wipe.vslotid().pdiskid(), wipe.vslotid().vslotid()};
    }
};

TEST_F(WipeTest, WithoutRunNothingIsSentEvenWhenEveryCheckPasses) {
    for (const std::string form : {"pretty", "quiet", "json"}) {
        sim->clear_request_log();
        std::vector<std::string> args = wipe_args({id(kBlock, 0)});
        if (form == "quiet") {
            // --quiet goes before the command name, while --format is appended at its end.
            args.insert(args.begin(), "--quiet");
        } else if (form == "json") {
            args.insert(args.end(), {"--format", "json"});
        }
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1) << form;
        if (form == "json") {
            EXPECT_EQ(json_lines(result.stdout_text),
                      (std::vector<nlohmann::json>{{{"status", "error"}, {"description", kSafety}}}));
        } else {
            // The safety text is printed even with --quiet, which silences the other refusals in
            // these tests.
            EXPECT_EQ(result.stderr_text, "error, " + kSafety + "\n") << form;
        }
        EXPECT_TRUE(change_requests(*sim).empty()) << form;
    }
    EXPECT_EQ(status_of(kBlock, 0), "READY");
}

TEST_F(WipeTest, WipesOneVDiskWithOneRequest) {
    const nlohmann::json vslot = member(initial, kBlock, 3);
    const auto result = run(wipe_args({full_id(vslot)}, {"--run"}));
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    const TConfigRequest& request = requests[0];
    EXPECT_FALSE(request.rollback());
    // Without switches on the command line the controller keeps its own checks.
    EXPECT_FALSE(request.ignoredegradedgroupschecks());
    EXPECT_FALSE(request.ignoredisintegratedgroupschecks());
    EXPECT_FALSE(request.ignoregroupfailmodelchecks());
    ASSERT_EQ(request.command_size(), 1);
    const auto& wipe = request.command(0).wipevdisk();
    EXPECT_EQ(wipe.vslotid().nodeid(), number(vslot["VSlotId"]["NodeId"]));
    EXPECT_EQ(wipe.vslotid().pdiskid(), number(vslot["VSlotId"]["PDiskId"]));
    EXPECT_EQ(wipe.vslotid().vslotid(), number_or(vslot["VSlotId"], "VSlotId"));
    EXPECT_EQ(wipe.vdiskid().groupid(), kBlock);
    EXPECT_EQ(wipe.vdiskid().groupgeneration(), number_or(vslot, "GroupGeneration"));
    EXPECT_EQ(wipe.vdiskid().ring(), 0u);
    EXPECT_EQ(wipe.vdiskid().domain(), 3u);
    EXPECT_EQ(wipe.vdiskid().vdisk(), number_or(vslot, "VDiskIdx"));
    // The controller restarted the VDisk, which now rebuilds its data.
    EXPECT_NE(status_of(kBlock, 3), "READY");
    // A neighbour in the same group must not be touched.
    EXPECT_EQ(status_of(kBlock, 2), "READY");
    const auto rows = listing({"vdisk", "list"});
    EXPECT_NE(listed_row(rows, "VDiskId", full_id(vslot))["VSlotStatus"], "READY");
    // The id from the initial state still finds its row, so wiping a VDisk did not raise the
    // group's generation.
    EXPECT_EQ(listed_row(rows, "VDiskId", full_id(member(initial, kBlock, 2)))["VSlotStatus"], "READY");
}

TEST_F(WipeTest, CheckSwitchesAndDryRunBecomeFlags) {
    const auto result =
        run({"--dry-run", "vdisk", "wipe", "--vdisk-ids", id(kBlock, 1), "--run", "--ignore-degraded-group-check",
             "--ignore-disintegrated-group-check", "--ignore-failure-model-group-check", "--format", "json"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(json_lines(result.stdout_text), (std::vector<nlohmann::json>{{{"status", "success"}}}));
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    // --run lets the request go out and --dry-run makes it a rollback, so the two switches work
    // together.
    EXPECT_TRUE(requests[0].rollback());
    EXPECT_TRUE(requests[0].ignoredegradedgroupschecks());
    EXPECT_TRUE(requests[0].ignoredisintegratedgroupschecks());
    EXPECT_TRUE(requests[0].ignoregroupfailmodelchecks());
    // These two flags belong to no wipe switch and must stay off.
    EXPECT_FALSE(requests[0].allowunusabledisks());
    EXPECT_FALSE(requests[0].ignorevslotquotacheck());
    EXPECT_EQ(status_of(kBlock, 1), "READY");
}

// A block-4-2 group survives the loss of two fail domains. Domains 0, 4 and 7 make three, so the
// tool has to refuse before it sends anything.
TEST_F(WipeTest, ThreeOfABlock42GroupWouldLoseItsData) {
    const std::vector<std::string> ids = {id(kBlock, 0), id(kBlock, 4), id(kBlock, 7)};
    // --run is given, so the refusal can only come from the failure-model check.
    const auto refused = run(wipe_args(ids, {"--run"}));
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(refused.stderr_text, "error, Check of groups failure model has failed\n");
    EXPECT_TRUE(change_requests(*sim).empty());

    // Here --run is left out and the model refusal still appears, not the safety text: the check
    // comes before the switch. In JSON the verbose message and the final status are two separate
    // lines.
    const auto verbose = run({"--verbose", "vdisk", "wipe", "--vdisk-ids", ids[0], ids[1], ids[2], "--format", "json"});
    EXPECT_EQ(verbose.exit_status, 1);
    EXPECT_EQ(json_lines(verbose.stdout_text),
              (std::vector<nlohmann::json>{
                  {{"status", "Group 2147483648 will lose its data during the operation"}},
                  {{"status", "error"}, {"description", "Check of groups failure model has failed"}}}));
    EXPECT_TRUE(change_requests(*sim).empty());

    // --force goes past the check, not past --run.
    const auto forced = run({"--verbose", "vdisk", "wipe", "--vdisk-ids", ids[2], ids[0], ids[1], "--force"});
    EXPECT_EQ(forced.exit_status, 1);
    EXPECT_NE(forced.stderr_text.find("Group 2147483648 will lose its data during the operation\n"), std::string::npos)
        << forced.stderr_text;
    const std::string about = "About to wipe disk with GroupId# 2147483648 NodeId# ";
    std::size_t lines = 0;
    // Counts the announcements, one for each disk. Searching on from at + 1 steps past the match
    // just found.
    for (auto at = forced.stderr_text.find(about); at != std::string::npos;
         at = forced.stderr_text.find(about, at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 3u) << forced.stderr_text;
    // The output has to end with the safety refusal, after the warning and the three
    // announcements.
    EXPECT_TRUE(forced.stderr_text.ends_with("error, " + kSafety + "\n")) << forced.stderr_text;
    EXPECT_TRUE(change_requests(*sim).empty());
    for (std::uint64_t domain : {0, 4, 7}) {
        EXPECT_EQ(status_of(kBlock, domain), "READY");
    }
}

TEST_F(WipeTest, ForcedWipesGoOutOneByOneInKeyOrder) {
    // The group with the highest number is named first and one VDisk is named twice, so neither
    // the order nor the count of the requests can come from the arguments.
    const std::vector<std::string> ids = {id(kBlock2, 5), id(kBlock, 2), full_id(member(initial, kBlock, 2)),
                                          id(kBlock, 6)};
    const auto result = run(
        wipe_args(ids, {"--run", "--force", "--ignore-failure-model-group-check", "--ignore-degraded-group-check"}));
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto requests = change_requests(*sim);
    // The VDisk named in both forms is wiped once.
    ASSERT_EQ(requests.size(), 3u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        ASSERT_EQ(requests[i].command_size(), 1);
        EXPECT_TRUE(requests[i].ignoregroupfailmodelchecks());
        if (i > 0) {
            // Strictly less, so the check rules out a repeated VDisk as well as a wrong order.
            EXPECT_LT(wipe_key(requests[i - 1].command(0).wipevdisk()), wipe_key(requests[i].command(0).wipevdisk()));
        }
    }
    // Named first but sent last, because the group number leads the key.
    EXPECT_EQ(requests.back().command(0).wipevdisk().vdiskid().groupid(), kBlock2);
    EXPECT_NE(status_of(kBlock, 2), "READY");
    EXPECT_NE(status_of(kBlock, 6), "READY");
    EXPECT_NE(status_of(kBlock2, 5), "READY");
}

TEST_F(WipeTest, GroupAlreadyBelowItsModelStaysDegraded) {
    // Three members down is already one more than block-4-2 can bear, before anything is wiped.
    fail_members(kBlock, {1, 2, 3});
    // Even wiping a VDisk that is already down.
    for (std::uint64_t domain : {1, 5}) {
        const auto result = run({"--verbose", "vdisk", "wipe", "--vdisk-ids", id(kBlock, domain), "--run"});
        EXPECT_EQ(result.exit_status, 1) << domain;
        EXPECT_NE(result.stderr_text.find("Group 2147483648 will remain degraded after the operation\n"),
                  std::string::npos)
            << result.stderr_text;
        EXPECT_TRUE(result.stderr_text.ends_with("error, Check of groups failure model has failed\n"));
        EXPECT_TRUE(change_requests(*sim).empty());
    }
}

TEST_F(WipeTest, FailedWipeDoesNotStopTheOthers) {
    // The controller refuses to wipe in a group that already lost its data.
    fail_members(kBlock, {1, 2, 3});
    // The ids are given in falling group order, while the requests must go out in rising order.
    const std::vector<std::string> ids = {id(kBlock3, 0), id(kBlock2, 0), id(kBlock, 0)};
    // --force carries the run past the tool's own check, so the bad group's wipe reaches the
    // controller and is refused there.
    const auto result = run(wipe_args(ids, {"--run", "--force"}));
    EXPECT_EQ(result.exit_status, 1);
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 3u);
    // The refused wipe is the first one sent, so the two requests after it prove that the run went
    // on.
    EXPECT_EQ(requests[0].command(0).wipevdisk().vdiskid().groupid(), kBlock);
    EXPECT_EQ(requests[1].command(0).wipevdisk().vdiskid().groupid(), kBlock2);
    EXPECT_EQ(requests[2].command(0).wipevdisk().vdiskid().groupid(), kBlock3);
    // The reason holds the refused request only, shown without --verbose.
    ASSERT_TRUE(result.stderr_text.starts_with("error, Request has failed: \nCommand {\n  WipeVDisk {\n"))
        << result.stderr_text;
    // The first "Request has failed" starts at offset 7, right after "error, ". A search from
    // offset 10 skips it and would find only a second one.
    EXPECT_EQ(result.stderr_text.find("Request has failed", 10), std::string::npos) << result.stderr_text;
    EXPECT_NE(result.stderr_text.find("GroupID: 2147483648"), std::string::npos) << result.stderr_text;
    // Domain 0 was not among the failed members, and the refused wipe left it as it was.
    EXPECT_EQ(status_of(kBlock, 0), "READY");
    EXPECT_NE(status_of(kBlock2, 0), "READY");
    EXPECT_NE(status_of(kBlock3, 0), "READY");

    const auto quiet = run({"--quiet", "vdisk", "wipe", "--vdisk-ids", id(kBlock, 0), "--run", "--force"});
    EXPECT_EQ(quiet.exit_status, 1);
    EXPECT_EQ(quiet.stderr_text, "");
}

TEST_F(WipeTest, SlotsWithoutStatusAreJudgedByTheirNode) {
    // One member down and one without a controller status: wiping a third
    // one is safe only while the node reports that one working.
    fail_members(kBlock, {1});
    // Taken from the initial state, so its VSlotId can be used to find the record again after each
    // edit.
    const nlohmann::json silent = member(initial, kBlock, 3);
    const std::string host = "127.0.1." + std::to_string(number(silent["VSlotId"]["NodeId"]));
    const std::string node = std::to_string(number(silent["VSlotId"]["NodeId"]));
    // The node's reports are keyed by PDisk and slot: PDisk 1 with slot 3 gives 1:3.
    const std::string slot = std::to_string(number(silent["VSlotId"]["PDiskId"])) + ":" +
                             std::to_string(number_or(silent["VSlotId"], "VSlotId"));
    // Removes the controller's status for this slot and puts a report from its node in place. The
    // edits build on the current state; on the second call Status is already gone, erasing it
    // again does nothing, and only the Replicated value changes.
    auto report = [&](bool replicated) {
        edit_scenario([&](nlohmann::json& s) {
            for (auto& vslot : s["base_config"]["VSlot"]) {
                if (vslot["VSlotId"] == silent["VSlotId"]) {
                    vslot.erase("Status");
                }
            }
            s["nodes"][node]["vdisks"][slot] = {{"VDiskState", "OK"}, {"Replicated", replicated}};
        });
    };

    // OK but still replicating is not working.
    report(false);
    // Domain 1 is down, domain 3 is not counted as working and domain 5 would be wiped. That makes
    // three lost, one too many.
    const auto replicating = run({"--verbose", "vdisk", "wipe", "--vdisk-ids", id(kBlock, 5)});
    EXPECT_NE(replicating.stderr_text.find("Group 2147483648 will lose its data during the operation\n"),
              std::string::npos)
        << replicating.stderr_text;
    EXPECT_TRUE(replicating.stderr_text.ends_with("error, Check of groups failure model has failed\n"));

    // With domain 3 working, only domains 1 and 5 are lost, which the group can bear.
    report(true);
    const auto reported = run({"--verbose", "vdisk", "wipe", "--vdisk-ids", id(kBlock, 5)});
    EXPECT_EQ(reported.stderr_text.find("Failed to query VDisk status"), std::string::npos) << reported.stderr_text;
    // Ending with the safety text shows that the model check passed and only --run was missing.
    EXPECT_TRUE(reported.stderr_text.ends_with("error, " + kSafety + "\n")) << reported.stderr_text;
    const auto asked = page_requests(*sim, "viewer/json/vdiskinfo");
    // report() cleared the log, so this is the last run alone. One page request means that only
    // the node of the slot without a status was asked.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["host"], host);
    EXPECT_EQ(asked[0]["params"], nlohmann::json::parse(R"([["node_id", "0"], ["enums", "1"]])"));

    // Added on top of the earlier edits, so the slot still has no Status and the tool has to ask
    // its node again.
    edit_scenario([&](nlohmann::json& s) { s["nodes"][node]["missing"] = true; });
    const auto missing = run({"vdisk", "wipe", "--vdisk-ids", id(kBlock, 5), "--run"});
    EXPECT_EQ(missing.exit_status, 1);
    // A failed query is reported without --verbose and counts as not working, so the group is back
    // at three lost members and the wipe is refused despite --run.
    EXPECT_EQ(missing.stderr_text, "Failed to query VDisk status for group 2147483648 host " + host +
                                       ": No matching VDisks\nerror, Check of groups failure model has failed\n");
    EXPECT_TRUE(change_requests(*sim).empty());

    const auto quiet = run({"--quiet", "vdisk", "wipe", "--vdisk-ids", id(kBlock, 5), "--run"});
    EXPECT_EQ(quiet.exit_status, 1);
    EXPECT_EQ(quiet.stderr_text, "");
}

TEST_F(WipeTest, UnknownIdIsRefused) {
    const std::string both = id(kBlock, 0) + " " + id(kBlock, 1);
    // An unknown domain, a generation that does not match, and two valid ids joined by a space.
    for (const std::string& bad : {std::string("[80000000:_:0:9:0]"), std::string("[80000000:7:0:1:0]"),
                                   // Each argument is one id here: several ids in one argument are unknown.
                                   both}) {
        sim->clear_request_log();
        // A valid id stands ahead of the bad one, so the case also shows that nothing is wiped
        // when only part of the list is known.
        const auto result = run(wipe_args({id(kBlock, 0), bad}, {"--run"}));
        EXPECT_EQ(result.exit_status, 1) << bad;
        EXPECT_EQ(result.stderr_text, "error, Couldn't find VDisk with id " + bad + "\n") << bad;
        EXPECT_TRUE(change_requests(*sim).empty());
    }
    // --run is missing, yet the answer is about the id: the lookup comes before both the model
    // check and the safety switch.
    const auto json_result = run(wipe_args({"[x]"}, {"--format", "json"}));
    EXPECT_EQ(json_lines(json_result.stdout_text),
              (std::vector<nlohmann::json>{{{"status", "error"}, {"description", "Couldn't find VDisk with id [x]"}}}));
}

TEST_F(WipeTest, StaticGroupIsJudgedByItsOwnSpecies) {
    // Static groups belong to no pool; their record names the species (mirror-3-dc).
    std::string realm0, realm1, realm2;
    for (const auto& vslot : vslots_of_group(initial, 0)) {
        // Keeps one VDisk from domain 0 of each realm. The nested condition chooses which of the
        // three strings is assigned; a realm other than 0 and 1 goes to realm2.
        if (number_or(vslot, "FailDomainIdx") == 0) {
            (number_or(vslot, "FailRealmIdx") == 0   ? realm0
             : number_or(vslot, "FailRealmIdx") == 1 ? realm1
                                                     : realm2) = any_generation_id(vslot);
        }
    }
    // An empty id would be refused as unknown and the checks below would fail for the wrong
    // reason.
    ASSERT_FALSE(realm2.empty());
    // One VDisk lost in each of two realms leaves the third realm whole, so the model check passes
    // and only the safety text stops the run. Adding the third realm leaves none untouched, and
    // the check refuses.
    EXPECT_TRUE(run(wipe_args({realm0, realm1})).stderr_text.ends_with(kSafety + "\n"));
    EXPECT_EQ(run(wipe_args({realm0, realm1, realm2})).stderr_text,
              "error, Check of groups failure model has failed\n");
}

}  // namespace
}  // namespace vantel::testing
