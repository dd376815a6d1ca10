// vdisk evict, set-read-only and remove-donor against the simulated cluster.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/change_support.h"

namespace vantel::testing {
namespace {

// Runs the command-line tool against a simulator and judges each command three ways: by its exit
// status and output, by the controller requests left in the log, and by the cluster state
// afterwards. A test takes its VDisks from `initial`, the scenario saved when the suite started
// its simulator, builds ids from them, runs a command and then reads change_requests() and
// state(). The fixture reloads `initial` and empties the log before a test, so the counts cover
// that test alone. Tests that run several commands clear the log between them when they need a
// fresh count.
constexpr std::uint64_t kGroup = 2147483649;  // a block-4-2 group of the generated cluster

// The VSlot of a group position in the current state.
nlohmann::json vslot_at(const nlohmann::json& state, std::uint64_t group, std::uint64_t domain) {
    // The matches are copies of the scenario's records, so a slot returned from here keeps its old
    // values after a later command changes the cluster.
    for (const auto& vslot : vslots_of_group(state, group)) {
        // The realm is fixed at 0 and VDiskIdx is not compared, so the first match wins. This
        // names one slot only in groups with a single realm and one VDisk per domain. number_or
        // reads an absent field as 0, so a record without FailDomainIdx counts as domain 0.
        if (number_or(vslot, "FailRealmIdx") == 0 && number_or(vslot, "FailDomainIdx") == domain) {
            return vslot;
        }
    }
    // Check for null where the position may be absent: number_or reads a null record as zeros, and
    // an id built from it would be [00000000:_:0:0:0].
    return nullptr;
}

// Gives the place of a slot in the scenario's VSlot array, or -1 when it is not there. Slots are
// matched on the whole VSlotId object, since group and domain do not change when a VDisk moves but
// its slot does.
int snapshot_index(const nlohmann::json& state, const nlohmann::json& vslot) {
    const auto& all = state["base_config"]["VSlot"];
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]["VSlotId"] == vslot["VSlotId"]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

using VDiskTest = ChangeTest;

TEST_F(VDiskTest, EvictSendsOneReassignPerVSlotInSnapshotOrder) {
    const nlohmann::json first = vslot_at(initial, kGroup, 1);
    const nlohmann::json second = vslot_at(initial, kGroup, 5);
    // Stop here when a position is empty, before ids are built from null records.
    ASSERT_FALSE(first.is_null());
    ASSERT_FALSE(second.is_null());
    // Later in the snapshot first, and one VDisk in both id forms.
    const bool first_is_earlier = snapshot_index(initial, first) < snapshot_index(initial, second);
    const nlohmann::json& early = first_is_earlier ? first : second;
    const nlohmann::json& late = first_is_earlier ? second : first;
    // Three ids reach the tool in two ways, as one argument holding two ids separated by a space
    // and as a repeated option. The earlier VDisk appears once with its generation and once
    // without, so three ids must shrink to two commands.
    const auto result = run({"vdisk", "evict", "--vdisk-ids", any_generation_id(late) + " " + full_id(early),
                             "--vdisk-ids", any_generation_id(early)});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");

    const auto requests = change_requests(*sim);
    // A fatal check, because the next line indexes the vector.
    ASSERT_EQ(requests.size(), 1u);
    const TConfigRequest& request = requests[0];
    EXPECT_FALSE(request.rollback());
    EXPECT_FALSE(request.settleonlyonoperationaldisks());
    // Two commands in one request: both moves belong to a single transaction. The loop below
    // relies on this count for its indexes.
    ASSERT_EQ(request.command_size(), 2) << short_text(request);
    const std::vector<nlohmann::json> expected = {early, late};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(request.command(i).has_reassigngroupdisk());
        const auto& command = request.command(i).reassigngroupdisk();
        EXPECT_EQ(command.groupid(), kGroup);
        // The request carries the generation from before the move, so the expected values come
        // from `initial` and not from the state after the command.
        EXPECT_EQ(command.groupgeneration(), number_or(expected[i], "GroupGeneration"));
        EXPECT_EQ(command.failrealmidx(), 0u);
        EXPECT_EQ(command.faildomainidx(), number_or(expected[i], "FailDomainIdx"));
        EXPECT_EQ(command.vdiskidx(), number_or(expected[i], "VDiskIdx"));
        // No target PDisk is named, which leaves the choice of the new place to the controller.
        EXPECT_FALSE(command.has_targetpdiskid());
        EXPECT_FALSE(command.suppressdonormode());
    }
    // Both VDisks now live elsewhere.
    const auto after = state();
    EXPECT_NE(vslot_at(after, kGroup, 1)["VSlotId"], first["VSlotId"]);
    EXPECT_NE(vslot_at(after, kGroup, 5)["VSlotId"], second["VSlotId"]);
    // Domain 2 was not named, so its slot must be the same as before.
    EXPECT_EQ(vslot_at(after, kGroup, 2)["VSlotId"], vslot_at(initial, kGroup, 2)["VSlotId"]);
    // The listing shows the VDisk under its new generation on another PDisk.
    const nlohmann::json moved = vslot_at(after, kGroup, 1);
    // The row is looked up by the id built from the new state. The id from before the move would
    // carry the old generation.
    const nlohmann::json row = listed_row(listing({"vdisk", "list"}), "VDiskId", full_id(moved));
    ASSERT_FALSE(row.is_null());
    // This column joins both numbers into one text: node 5 and PDisk 1 read as [5:1].
    EXPECT_EQ(row["NodeId:PDiskId"], "[" + std::to_string(number(moved["VSlotId"]["NodeId"])) + ":" +
                                         std::to_string(number(moved["VSlotId"]["PDiskId"])) + "]");
    EXPECT_NE(moved["VSlotId"], first["VSlotId"]);
}

// Turns on all the evict switches at once and checks that each one reaches its own field of the
// request.
TEST_F(VDiskTest, EvictOptionsBecomeFlagsAndDryRunMovesNothing) {
    const nlohmann::json vslot = vslot_at(initial, kGroup, 3);
    const auto result =
        run({"-n", "vdisk", "evict", "--vdisk-ids", full_id(vslot), "--allow-unusable-pdisks",
             "--ignore-degraded-group-check", "--ignore-failure-model-group-check", "--ignore-vslot-quotas",
             "--move-only-to-operational-pdisks", "--suppress-donor-mode", "--format", "json"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    // With --format json the status goes to standard output instead of standard error. The braces
    // nest as vector, object, then key and value.
    EXPECT_EQ(json_lines(result.stdout_text), (std::vector<nlohmann::json>{{{"status", "success"}}}));
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    const TConfigRequest& request = requests[0];
    // The short -n sets rollback, so the controller evaluates the move and then discards it.
    EXPECT_TRUE(request.rollback());
    EXPECT_TRUE(request.allowunusabledisks());
    EXPECT_TRUE(request.ignoredegradedgroupschecks());
    EXPECT_TRUE(request.ignoregroupfailmodelchecks());
    EXPECT_TRUE(request.ignorevslotquotacheck());
    EXPECT_TRUE(request.settleonlyonoperationaldisks());
    // This check has no switch on the command line above, so its flag must stay off while its
    // neighbours are on.
    EXPECT_FALSE(request.ignoredisintegratedgroupschecks());
    ASSERT_EQ(request.command_size(), 1);
    EXPECT_TRUE(request.command(0).reassigngroupdisk().suppressdonormode());
    // The request was sent and succeeded, yet the slot is unchanged because of the rollback.
    EXPECT_EQ(vslot_at(state(), kGroup, 3)["VSlotId"], vslot["VSlotId"]);
}

TEST_F(VDiskTest, UnknownVDiskIdsEndTheRunBeforeAnyRequest) {
    const std::string known = any_generation_id(vslot_at(initial, kGroup, 0));
    struct Case {
        std::vector<std::string> command;
        std::string id;
    };
    // In order: an id one field short, one without brackets, one with a generation that does not
    // match, one of an unknown group, and one with a domain the group does not have. 80000001 is
    // kGroup in hexadecimal. For set-read-only the value comes ahead of the option, so that the
    // ids can be appended last for every case.
    const std::vector<Case> cases = {
        {{"vdisk", "evict", "--vdisk-ids"}, "[80000001:_:0:0]"},
        {{"vdisk", "evict", "--vdisk-ids"}, "80000001:_:0:0:0"},
        {{"vdisk", "evict", "--vdisk-ids"}, "[80000001:7:0:0:0]"},
        {{"vdisk", "remove-donor", "--vdisk-ids"}, "[8000ffff:_:0:0:0]"},
        {{"vdisk", "set-read-only", "true", "--vdisk-id"}, "[80000001:_:0:9:0]"},
    };
    for (const Case& c : cases) {
        sim->clear_request_log();
        auto args = c.command;
        // A valid id goes first in the same argument, so the case also shows that one bad id stops
        // the good one from being acted on.
        args.push_back(known + " " + c.id);
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1) << c.id;
        // Only the start is compared, because more text, such as a diagnostic report, can follow
        // the error line.
        EXPECT_TRUE(result.stderr_text.starts_with("Unexpected Error: VDisk with id " + c.id + " not found\n"))
            << result.stderr_text;
        // change_requests() leaves out snapshot reads, so looking up the ids is allowed here and
        // only a change would fail the check.
        EXPECT_TRUE(change_requests(*sim).empty()) << c.id;
    }
}

// An id whose generation has moved on reads as an input mistake: the
// error line, a hint with the id as it stands now and the form for any
// generation, and a short report without a build path or a signature.
TEST_F(VDiskTest, StaleGenerationIsNamedWithTheIdAsItStandsNow) {
    const nlohmann::json vslot = vslot_at(initial, kGroup, 0);
    const std::string now = full_id(vslot);
    const std::string open = any_generation_id(vslot);
    char stale[64];
    // Adding 6 makes a generation that differs from the present one: 1 becomes 7. The other fields
    // are written as zeros because the slot was taken from domain 0.
    std::snprintf(stale, sizeof stale, "[%08x:%u:0:0:0]", unsigned(kGroup),
                  unsigned(number_or(vslot, "GroupGeneration")) + 6);
    const auto result = run({"vdisk", "evict", "--vdisk-ids", stale});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stdout_text, "");
    const std::string error = std::string("VDisk with id ") + stale + " not found";
    // The line number moves with the code; the rest is exact.
    const std::string shown = std::regex_replace(result.stderr_text, std::regex(R"(\.cpp:\d+ in )"), ".cpp:LINE in ");
    EXPECT_EQ(shown, "Unexpected Error: " + error + "\nHINT: the VDisk is " + now + " in its present generation; " +
                         open + " names it in any generation\nDiagnostic report:\n  kind: GeneralError\n"
                         "  message: " + error +
                         "\n  raised at: src/lib/common/node_monitoring.cpp:LINE in get_vslots_by_vdisk_ids\n");
    EXPECT_TRUE(change_requests(*sim).empty());
}

TEST_F(VDiskTest, EvictRefusedByTheController) {
    // VDisks of static groups are not moved by the controller.
    const std::string id = "[00000000:_:0:0:0]";
    // Group 0 is present in the snapshot, so the tool accepts the id and the refusal has to come
    // from the controller.
    const auto plain = run({"vdisk", "evict", "--vdisk-ids", id});
    EXPECT_EQ(plain.exit_status, 1);
    EXPECT_EQ(plain.stderr_text, "error, add --verbose for more info\n");
    // One logged request tells this refusal apart from those the tool makes itself, which send
    // nothing.
    ASSERT_EQ(change_requests(*sim).size(), 1u);

    const auto verbose = run({"--verbose", "vdisk", "evict", "--vdisk-ids", id});
    EXPECT_EQ(verbose.exit_status, 1);
    // A search and not a prefix test, since --verbose may print other lines ahead of the reason.
    EXPECT_NE(verbose.stderr_text.find("error, Request has failed: \nCommand {\n  ReassignGroupDisk {\n"),
              std::string::npos)
        << verbose.stderr_text;
}

TEST_F(VDiskTest, SetReadOnlyOnAndOff) {
    const nlohmann::json vslot = vslot_at(initial, kGroup, 6);
    // The value stands between two options here and comes last in the second run, so its position
    // must not matter.
    const auto on = run({"vdisk", "set-read-only", "--vdisk-id", any_generation_id(vslot), "true",
                         "--ignore-disintegrated-group-check"});
    ASSERT_EQ(on.exit_status, 0) << on.stderr_text;
    EXPECT_EQ(on.stderr_text, "success\n");
    auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].rollback());
    // Only the switch that was given may show up; the two related checks stay in force.
    EXPECT_TRUE(requests[0].ignoredisintegratedgroupschecks());
    EXPECT_FALSE(requests[0].ignoredegradedgroupschecks());
    EXPECT_FALSE(requests[0].ignoregroupfailmodelchecks());
    ASSERT_EQ(requests[0].command_size(), 1);
    const auto& command = requests[0].command(0).setvdiskreadonly();
    // The command names the VDisk twice, by its place (node, PDisk and slot) and by its id, and
    // both must describe the same record.
    EXPECT_EQ(command.vslotid().nodeid(), number(vslot["VSlotId"]["NodeId"]));
    EXPECT_EQ(command.vslotid().pdiskid(), number(vslot["VSlotId"]["PDiskId"]));
    EXPECT_EQ(command.vslotid().vslotid(), number_or(vslot["VSlotId"], "VSlotId"));
    EXPECT_EQ(command.vdiskid().groupid(), kGroup);
    EXPECT_EQ(command.vdiskid().groupgeneration(), number_or(vslot, "GroupGeneration"));
    // The ring is the realm index, which is 0 because vslot_at() only picks slots of realm 0.
    EXPECT_EQ(command.vdiskid().ring(), 0u);
    EXPECT_EQ(command.vdiskid().domain(), 6u);
    EXPECT_EQ(command.vdiskid().vdisk(), number_or(vslot, "VDiskIdx"));
    EXPECT_TRUE(command.value());
    // The field may be missing from a record, so an absent ReadOnly is read as false.
    EXPECT_EQ(vslot_at(state(), kGroup, 6).value("ReadOnly", false), true);
    // The old full id still finds the row, because this change does not raise the generation. A
    // missing row would come back as null and fail the comparison too.
    EXPECT_EQ(listed_row(listing({"vdisk", "list"}), "VDiskId", full_id(vslot))["ReadOnly"], true);

    // Drop the first command's request so that the count below covers only the second one.
    sim->clear_request_log();
    const auto off = run({"vdisk", "set-read-only", "--vdisk-id", full_id(vslot), "false", "--format", "json"});
    ASSERT_EQ(off.exit_status, 0) << off.stderr_text;
    EXPECT_EQ(json_lines(off.stdout_text), (std::vector<nlohmann::json>{{{"status", "success"}}}));
    requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].command(0).setvdiskreadonly().value());
    EXPECT_EQ(vslot_at(state(), kGroup, 6).value("ReadOnly", false), false);
}

TEST_F(VDiskTest, SetReadOnlyRefusalsOfTheTool) {
    const std::string one = any_generation_id(vslot_at(initial, kGroup, 0));
    const std::string two = one + " " + any_generation_id(vslot_at(initial, kGroup, 1));
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string stderr_start;
    };
    // The two dry-run cases fix the order of the checks: two ids are refused for their number, and
    // only a single id gets as far as the --dry-run refusal. A lone space holds no id and counts
    // as 0. Status refusals begin with "error, ", the others with "Unexpected Error: ".
    const std::vector<Case> cases = {
        {"two_ids",
         {"vdisk", "set-read-only", "--vdisk-id", two, "true"},
         "error, Unexpected number of found vslots: 2\n"},
        {"two_ids_dry_run",
         {"--dry-run", "vdisk", "set-read-only", "--vdisk-id", two, "true"},
         "error, Unexpected number of found vslots: 2\n"},
        {"no_ids",
         {"vdisk", "set-read-only", "--vdisk-id", " ", "true"},
         "error, Unexpected number of found vslots: 0\n"},
        {"dry_run",
         {"--dry-run", "vdisk", "set-read-only", "--vdisk-id", one, "true"},
         "Unexpected Error: --dry-run is not supported for this command\n"},
        {"no_value", {"vdisk", "set-read-only", "--vdisk-id", one}, "Unexpected Error: invalid 'value' argument: "},
    };
    for (const Case& c : cases) {
        sim->clear_request_log();
        const auto result = run(c.args);
        EXPECT_EQ(result.exit_status, 1) << c.name;
        EXPECT_TRUE(result.stderr_text.starts_with(c.stderr_start)) << c.name << ": " << result.stderr_text;
        EXPECT_TRUE(change_requests(*sim).empty()) << c.name;
    }
    // The count refusal is a status: JSON on request, silent with --quiet.
    const auto json_result = run({"vdisk", "set-read-only", "--vdisk-id", two, "true", "--format", "json"});
    EXPECT_EQ(json_result.exit_status, 1);
    EXPECT_EQ(
        json_lines(json_result.stdout_text),
        (std::vector<nlohmann::json>{{{"status", "error"}, {"description", "Unexpected number of found vslots: 2"}}}));
    const auto quiet = run({"--quiet", "vdisk", "set-read-only", "--vdisk-id", two, "true"});
    EXPECT_EQ(quiet.exit_status, 1);
    EXPECT_EQ(quiet.stderr_text, "");
    // The log was last cleared in the final round of the loop, so this covers the JSON and the
    // quiet run together.
    EXPECT_TRUE(change_requests(*sim).empty());
}

TEST_F(VDiskTest, SetReadOnlyRefusedByTheControllerShowsTheFullReason) {
    // One read-only VDisk leaves the group working; a second one would degrade it.
    ASSERT_EQ(run({"vdisk", "set-read-only", "--vdisk-id", any_generation_id(vslot_at(initial, kGroup, 0)), "true"})
                  .exit_status,
              0);
    const std::string second = any_generation_id(vslot_at(initial, kGroup, 1));
    // Removes the request of the successful first command, so the single request counted below is
    // the refused one.
    sim->clear_request_log();
    const auto refused = run({"vdisk", "set-read-only", "--vdisk-id", second, "true"});
    EXPECT_EQ(refused.exit_status, 1);
    // The full reason appears without --verbose, unlike a refused evict, which prints only a hint
    // to add that switch.
    EXPECT_TRUE(refused.stderr_text.starts_with("error, Request has failed: \nCommand {\n  SetVDiskReadOnly {\n"))
        << refused.stderr_text;
    EXPECT_NE(refused.stderr_text.find("ErrorDescription: "), std::string::npos);
    // The request did go out, so the refusal is the controller's and not the tool's.
    EXPECT_EQ(change_requests(*sim).size(), 1u);
    EXPECT_EQ(vslot_at(state(), kGroup, 1).value("ReadOnly", false), false);

    const auto quiet = run({"--quiet", "vdisk", "set-read-only", "--vdisk-id", second, "true"});
    EXPECT_EQ(quiet.exit_status, 1);
    EXPECT_EQ(quiet.stderr_text, "");

    // The same command passes once the degraded check is switched off, which shows that this check
    // caused the refusal.
    const auto allowed = run({"vdisk", "set-read-only", "--vdisk-id", second, "true", "--ignore-degraded-group-check"});
    EXPECT_EQ(allowed.exit_status, 0) << allowed.stderr_text;
    EXPECT_EQ(vslot_at(state(), kGroup, 1).value("ReadOnly", false), true);
}

TEST_F(VDiskTest, RemoveDonorWithoutDonorsSendsAnEmptyRequest) {
    const auto result = run({"--dry-run", "vdisk", "remove-donor", "--vdisk-ids",
                             any_generation_id(vslot_at(initial, kGroup, 2)), "--ignore-vslot-quotas"});
    // remove-donor has no check switches: the parser refuses them.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(change_requests(*sim).empty());

    const auto empty =
        run({"--dry-run", "vdisk", "remove-donor", "--vdisk-ids", any_generation_id(vslot_at(initial, kGroup, 2))});
    EXPECT_EQ(empty.exit_status, 0) << empty.stderr_text;
    EXPECT_EQ(empty.stderr_text, "success\n");
    const auto requests = change_requests(*sim);
    // This dry run has rollback set, as a snapshot read does, but it still counts as a change
    // request because is_snapshot_read() also needs two query commands and this request has none.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].rollback());
    EXPECT_EQ(requests[0].command_size(), 0);
}

// Moves with replication time and donor mode on leave the old copies as donors.
class DonorTest : public ChangeTest {
protected:
    // Hides the fixture's function of the same name, so the suite's simulator starts once with
    // these options. 3600000 ms is one hour, long enough for copies to be still replicating, and
    // their donors still present, when the test looks.
    static void SetUpTestSuite() {
        SimOptions options;
        options.args = {"--donor-mode", "--replication-ms", "3600000"};
        start(std::move(options));
    }
};

TEST_F(DonorTest, RemoveDonorDropsEveryDonorOfTheNamedVDisks) {
    const nlohmann::json original = vslot_at(initial, kGroup, 4);
    // An id without a generation stays valid through both moves, while a full id would go stale
    // after the first.
    const std::string id = any_generation_id(original);
    ASSERT_EQ(run({"vdisk", "evict", "--vdisk-ids", id}).exit_status, 0);
    // Moving the new copy again leaves a second donor.
    const auto moved = run(
        {"vdisk", "evict", "--vdisk-ids", id, "--ignore-degraded-group-check", "--ignore-failure-model-group-check"});
    ASSERT_EQ(moved.exit_status, 0) << moved.stderr_text;
    const nlohmann::json holder = vslot_at(state(), kGroup, 4);
    // Two moves leave two donors. The loop below indexes this list, so a different number has to
    // end the test.
    ASSERT_EQ(holder["Donors"].size(), 2u) << holder.dump();

    sim->clear_request_log();
    // Both ids name the same VDisk. Unlike evict, remove-donor does not merge them, so 2 ids with
    // 2 donors each give 4 commands.
    const auto twice = run({"vdisk", "remove-donor", "--vdisk-ids", id, full_id(holder)});
    auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].rollback());
    EXPECT_FALSE(requests[0].ignoredegradedgroupschecks());
    ASSERT_EQ(requests[0].command_size(), 4) << short_text(requests[0]);
    for (int i = 0; i < 4; ++i) {
        const auto& command = requests[0].command(i).dropdonordisk();
        // Commands 0 and 1 come from the first id, 2 and 3 from the second. The remainder maps
        // them back to donors 0, 1, 0, 1.
        const nlohmann::json& donor = holder["Donors"][i % 2];
        EXPECT_EQ(command.vslotid().nodeid(), number(donor["VSlotId"]["NodeId"])) << i;
        EXPECT_EQ(command.vslotid().pdiskid(), number(donor["VSlotId"]["PDiskId"])) << i;
        EXPECT_EQ(command.vslotid().vslotid(), number_or(donor["VSlotId"], "VSlotId")) << i;
        EXPECT_EQ(command.vdiskid().groupid(), kGroup) << i;
        EXPECT_EQ(command.vdiskid().domain(), 4u) << i;
    }
    // Dropping a donor twice in one transaction is refused as a whole.
    EXPECT_EQ(twice.exit_status, 1);
    EXPECT_EQ(twice.stderr_text, "error, add --verbose for more info\n");
    // The transaction failed as a whole, so even the first, valid drops had no effect.
    EXPECT_EQ(vslot_at(state(), kGroup, 4)["Donors"].size(), 2u);

    sim->clear_request_log();
    const auto once = run({"vdisk", "remove-donor", "--vdisk-ids", id, "--format", "json"});
    EXPECT_EQ(once.exit_status, 0) << once.stderr_text;
    EXPECT_EQ(json_lines(once.stdout_text), (std::vector<nlohmann::json>{{{"status", "success"}}}));
    ASSERT_EQ(change_requests(*sim).size(), 1u);
    EXPECT_EQ(change_requests(*sim)[0].command_size(), 2);
    // Once the last donor is gone the record has no Donors field at all, not an empty list.
    EXPECT_FALSE(vslot_at(state(), kGroup, 4).contains("Donors"));
    EXPECT_TRUE(listed_row(listing({"vdisk", "list"}), "IsDonor", true).is_null());
}

}  // namespace
}  // namespace vantel::testing
