// pdisk set against the simulated cluster: the request it sends, the checks
// it makes first, and how it reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/change_support.h"

namespace vantel::testing {
namespace {

using NSorvanBlobStorage::TUpdateDriveStatus;

// Drives the command line tool through run() and then looks at the same run from three sides: the
// exit status and text it printed, the requests logged by the simulator, and the cluster state
// left behind. A test that needs unusual disks or nodes first changes the scenario with
// edit_scenario, because the tool reads that state when it resolves ids. The request log grows
// with every run, so tests that count requests after several runs clear it in between. The helpers
// here read paths and statuses from the current state but ports from the initial snapshot. The
// unreachable node test stands apart from the fixture and starts its own simulator.
class PDiskSetTest : public ChangeTest {
protected:
    // Needs a disk that still has a Path: get<std::string> throws on a null value, so a disk whose
    // Path was erased must not be passed here.
    static std::string path_of(std::uint64_t node, std::uint64_t pdisk) {
        return find_pdisk(state(), node, pdisk)["Path"].get<std::string>();
    }
    // Falls back to the string UNKNOWN when the disk has no DriveStatus field, so a comparison
    // fails with a readable value instead of an exception.
    static std::string drive_status(std::uint64_t node, std::uint64_t pdisk) {
        return find_pdisk(state(), node, pdisk).value("DriveStatus", "UNKNOWN");
    }
    // Searches the snapshot taken at the start, so later scenario edits do not change the result.
    // A node that is not found gives 0, which then shows up as a port mismatch in the caller.
    static std::uint64_t ic_port_of(std::uint64_t node) {
        for (const auto& record : initial["base_config"]["Node"]) {
            if (number_or(record, "NodeId") == node) {
                return number(record["HostKey"]["IcPort"]);
            }
        }
        return 0;
    }
    // Changes what the node itself reports about the disk, not the DriveStatus kept in
    // base_config, so the two can disagree as the BROKEN tests need. Both ids become strings
    // because JSON object keys are strings.
    static void set_node_pdisk_state(std::uint64_t node, std::uint64_t pdisk, const std::string& pdisk_state) {
        edit_scenario([&](nlohmann::json& s) {
            s["nodes"][std::to_string(node)]["pdisk_states"][std::to_string(pdisk)] = pdisk_state;
        });
    }
};

// Covers id collection: the option may be repeated, may take several values, and one value may
// hold several ids. Four ids are given here, but [1:1] comes twice and keeps its first place, so
// three commands remain.
TEST_F(PDiskSetTest, SendsOneCommandPerPDiskInTheOrderFirstGiven) {
    const auto result =
        run({"pdisk", "set", "--pdisk-ids", "[1:1] [1:2]", "--pdisk-ids", "[2:1]", "[1:1]", "--status", "INACTIVE"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    EXPECT_EQ(result.stdout_text, "");

    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    const TConfigRequest& request = requests[0];
    // Without check switches or --dry-run these flags must stay false, or the controller would
    // skip checks that the operator did not ask to skip.
    EXPECT_FALSE(request.rollback());
    EXPECT_FALSE(request.allowunusabledisks());
    EXPECT_FALSE(request.ignoredegradedgroupschecks());
    EXPECT_FALSE(request.ignoregroupfailmodelchecks());
    EXPECT_FALSE(request.ignorevslotquotacheck());
    // ASSERT rather than EXPECT, because the loop below indexes commands 0 to 2.
    ASSERT_EQ(request.command_size(), 3) << short_text(request);
    const std::vector<std::pair<int, int>> order = {{1, 1}, {1, 2}, {2, 1}};
    for (int i = 0; i < 3; ++i) {
        const auto [node, pdisk] = order[i];
        ASSERT_TRUE(request.command(i).has_updatedrivestatus());
        const TUpdateDriveStatus& command = request.command(i).updatedrivestatus();
        EXPECT_EQ(command.hostkey().fqdn(), "127.0.1." + std::to_string(node));
        EXPECT_EQ(command.hostkey().icport(), ic_port_of(node));
        EXPECT_EQ(command.path(), path_of(node, pdisk));
        EXPECT_EQ(command.pdiskid(), 0u) << "a disk with a path is addressed by its path only";
        EXPECT_EQ(command.status(), NSorvanBlobStorage::INACTIVE);
        // Only --status was given, so the other half of the command must keep its unset value and
        // leave decommissioning alone.
        EXPECT_EQ(command.decommitstatus(), NSorvanBlobStorage::DECOMMIT_UNSET);
    }
    // INACTIVE does not depend on what the node reports, so no monitoring page is asked.
    EXPECT_TRUE(page_requests(*sim, "viewer/json/pdiskinfo").empty());
    EXPECT_EQ(drive_status(1, 1), "INACTIVE");
    EXPECT_EQ(drive_status(1, 2), "INACTIVE");
    EXPECT_EQ(drive_status(2, 1), "INACTIVE");
    // The neighbour on the same node was not named and must not change.
    EXPECT_EQ(drive_status(2, 2), "ACTIVE");
    const auto rows = listing({"pdisk", "list"});
    EXPECT_EQ(listed_row(rows, "NodeId:PDiskId", "[1:2]")["Status"], "INACTIVE");
    EXPECT_EQ(listed_row(rows, "NodeId:PDiskId", "[2:2]")["Status"], "ACTIVE");
}

// Runs the same FAULTY change once per switch and checks that the switch sets its own request flag
// and no other.
TEST_F(PDiskSetTest, CheckSwitchesAndDryRunBecomeRequestFlags) {
    struct Case {
        std::vector<std::string> global;
        std::string option;
        // Picks the one request flag that the case expects to be true.
        std::function<bool(const TConfigRequest&)> flag;
    };
    const std::vector<Case> cases = {
        {{"--dry-run"}, "", [](const TConfigRequest& r) { return r.rollback(); }},
        {{"-n"}, "", [](const TConfigRequest& r) { return r.rollback(); }},
        {{}, "--allow-unusable-pdisks", [](const TConfigRequest& r) { return r.allowunusabledisks(); }},
        {{}, "--ignore-degraded-group-check", [](const TConfigRequest& r) { return r.ignoredegradedgroupschecks(); }},
        {{},
         "--ignore-failure-model-group-check",
         [](const TConfigRequest& r) { return r.ignoregroupfailmodelchecks(); }},
        {{}, "--ignore-vslot-quotas", [](const TConfigRequest& r) { return r.ignorevslotquotacheck(); }},
    };
    for (const Case& c : cases) {
        sim->clear_request_log();
        // The global options go before the command words and the command's own option goes after
        // them.
        std::vector<std::string> args = c.global;
        for (const std::string word : {"pdisk", "set", "--pdisk-ids", "[3:1]", "--status", "FAULTY"}) {
            args.push_back(word);
        }
        if (!c.option.empty()) {
            args.push_back(c.option);
        }
        const auto result = run(args);
        const std::string name = c.option.empty() ? c.global[0] : c.option;
        // From the fourth case on, [3:1] is already FAULTY from the third, so this also shows that
        // setting the same status again succeeds.
        EXPECT_EQ(result.exit_status, 0) << name << ": " << result.stderr_text;
        EXPECT_EQ(result.stderr_text, "success\n") << name;
        const auto requests = change_requests(*sim);
        ASSERT_EQ(requests.size(), 1u) << name;
        // This tells which flag is set, and the sum below tells that it is the only one. Neither
        // is enough alone: a swapped pair of flags would still add up to 1.
        EXPECT_TRUE(c.flag(requests[0])) << name << ": " << short_text(requests[0]);
        // Exactly one flag of the request is set.
        const int set = int(requests[0].rollback()) + int(requests[0].allowunusabledisks()) +
                        int(requests[0].ignoredegradedgroupschecks()) + int(requests[0].ignoregroupfailmodelchecks()) +
                        int(requests[0].ignorevslotquotacheck()) + int(requests[0].ignoredisintegratedgroupschecks()) +
                        int(requests[0].settleonlyonoperationaldisks());
        EXPECT_EQ(set, 1) << name << ": " << short_text(requests[0]);
        // FAULTY never asks the node.
        EXPECT_TRUE(page_requests(*sim, "viewer/json/pdiskinfo").empty()) << name;
    }
    // The dry runs left the disk as it was; the others made it FAULTY.
    EXPECT_EQ(drive_status(3, 1), "FAULTY");
}

// A dry run is still a full request to the controller, marked with rollback, so it prints success
// and appears in the log while the stored status stays ACTIVE.
TEST_F(PDiskSetTest, DryRunChangesNothing) {
    const auto result = run({"--dry-run", "pdisk", "set", "--pdisk-ids", "[4:2]", "--status", "INACTIVE"});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    ASSERT_EQ(change_requests(*sim).size(), 1u);
    EXPECT_TRUE(change_requests(*sim)[0].rollback());
    EXPECT_EQ(drive_status(4, 2), "ACTIVE");
}

// Mixes a disk without a path and one with a path in a single request, to show that the choice
// between path and pdiskid is made per disk and not per request.
TEST_F(PDiskSetTest, DiskWithoutPathIsAddressedById) {
    edit_scenario([](nlohmann::json& s) {
        for (auto& pdisk : s["base_config"]["PDisk"]) {
            if (number_or(pdisk, "NodeId") == 5 && number_or(pdisk, "PDiskId") == 2) {
                // Only the path goes away. The disk record stays, so [5:2] is still a known id.
                pdisk.erase("Path");
            }
        }
    });
    const auto result = run({"pdisk", "set", "--pdisk-ids", "[5:2]", "[5:1]", "--decommit-status", "DECOMMIT_PENDING"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].command_size(), 2);
    // Commands follow the order of the ids, so command 0 is [5:2] and command 1 is [5:1].
    const TUpdateDriveStatus& without_path = requests[0].command(0).updatedrivestatus();
    EXPECT_EQ(without_path.path(), "");
    EXPECT_EQ(without_path.pdiskid(), 2u);
    const TUpdateDriveStatus& with_path = requests[0].command(1).updatedrivestatus();
    EXPECT_EQ(with_path.path(), path_of(5, 1));
    EXPECT_EQ(with_path.pdiskid(), 0u);
    for (const auto& command : requests[0].command()) {
        EXPECT_EQ(command.updatedrivestatus().decommitstatus(), NSorvanBlobStorage::DECOMMIT_PENDING);
        // With --status left out the status field reads UNKNOWN, the mirror image of
        // DECOMMIT_UNSET in the first test.
        EXPECT_EQ(command.updatedrivestatus().status(), NSorvanBlobStorage::UNKNOWN);
    }
    EXPECT_TRUE(page_requests(*sim, "viewer/json/pdiskinfo").empty());
    EXPECT_EQ(find_pdisk(state(), 5, 2)["DecommitStatus"], "DECOMMIT_PENDING");
    EXPECT_EQ(find_pdisk(state(), 5, 1)["DecommitStatus"], "DECOMMIT_PENDING");
    EXPECT_EQ(listed_row(listing({"pdisk", "list"}), "NodeId:PDiskId", "[5:2]")["DecommitStatus"], "DECOMMIT_PENDING");
}

// Refusals made by the tool itself: the status line in every form, exit 1,
// nothing sent to the controller.
TEST_F(PDiskSetTest, UnknownIdsAndNodesAreRefusedBeforeSending) {
    // Drops the record of node 6 but keeps its disks. [6:1] is then a known disk on a node without
    // a host name, which is what separates the FQDN error from an unknown id.
    edit_scenario([](nlohmann::json& s) {
        auto& nodes = s["base_config"]["Node"];
        for (auto it = nodes.begin(); it != nodes.end(); ++it) {
            if (number_or(*it, "NodeId") == 6) {
                nodes.erase(it);
                // The erase invalidates the iterator, so the loop has to stop here.
                break;
            }
        }
    });
    struct Case {
        std::vector<std::string> ids;
        std::string reason;
    };
    // The ids are echoed in the message as they were given. 4294967297 is 2^32 + 1, so an id cut
    // to 32 bits would turn into node 1 and wrongly match the existing disk [1:1]. In the last two
    // cases the same failing ids swap places, and the reason changes with them.
    const std::vector<Case> cases = {
        {{"[13:1]"}, "Unknown pdisk id [13:1]"},
        {{"[1:3]"}, "Unknown pdisk id [1:3]"},
        {{"[-1:1]"}, "Unknown pdisk id [-1:1]"},
        {{"[4294967297:1]"}, "Unknown pdisk id [4294967297:1]"},
        // The first failing id in the order given decides.
        {{"[2:1] [6:1] [13:1]"}, "Can't determine FQDN for node id 6"},
        {{"[2:1]", "[13:1] [6:1]"}, "Unknown pdisk id [13:1]"},
    };
    for (const Case& c : cases) {
        for (const std::string format : {"pretty", "json", "quiet"}) {
            sim->clear_request_log();
            std::vector<std::string> args;
            if (format == "quiet") {
                args.push_back("--quiet");
            }
            // The --pdisk-ids word comes last so that the ids appended next become its values.
            for (const std::string word : {"pdisk", "set", "--status", "ACTIVE", "--pdisk-ids"}) {
                args.push_back(word);
            }
            args.insert(args.end(), c.ids.begin(), c.ids.end());
            if (format == "json") {
                args.insert(args.end(), {"--format", "json"});
            }
            const auto result = run(args);
            const std::string name = c.ids[0] + " " + format;
            // The exit status is the same in all three forms. With --quiet it is the only sign of
            // the refusal.
            EXPECT_EQ(result.exit_status, 1) << name;
            if (format == "pretty") {
                EXPECT_EQ(result.stderr_text, "error, " + c.reason + "\n") << name;
                EXPECT_EQ(result.stdout_text, "") << name;
            } else if (format == "json") {
                EXPECT_EQ(result.stderr_text, "") << name;
                EXPECT_EQ(json_lines(result.stdout_text),
                          (std::vector<nlohmann::json>{{{"status", "error"}, {"description", c.reason}}}))
                    << name;
            } else {
                EXPECT_EQ(result.stderr_text, "") << name;
                EXPECT_EQ(result.stdout_text, "") << name;
            }
            // The valid [2:1] ahead of a failing id must not be sent on its own: one bad id stops
            // the whole request.
            EXPECT_TRUE(change_requests(*sim).empty()) << name;
        }
    }
}

// Text that does not parse as [node:pdisk] takes a different path from a well formed id that
// matches no disk. It ends as an unexpected error instead of a status line, even though the valid
// [2:1] comes first.
TEST_F(PDiskSetTest, MalformedIdIsAnUnexpectedError) {
    for (const std::string id : {"[1:x]", "[1]", "[1:2:3]", "1-2"}) {
        sim->clear_request_log();
        const auto result = run({"pdisk", "set", "--pdisk-ids", "[2:1]", id, "--status", "ACTIVE"});
        EXPECT_EQ(result.exit_status, 1) << id;
        EXPECT_TRUE(result.stderr_text.starts_with("Unexpected Error: ")) << id << ": " << result.stderr_text;
        EXPECT_EQ(result.stderr_text.find("Unknown pdisk id"), std::string::npos) << id;
        EXPECT_TRUE(change_requests(*sim).empty()) << id;
    }
}

// BROKEN makes the tool ask the node first. Here [7:2] reports an error and would pass, while
// [7:1] still works, and that one disk is enough to refuse both.
TEST_F(PDiskSetTest, BrokenIsRefusedForADiskItsNodeReportsWorking) {
    set_node_pdisk_state(7, 2, "DeviceIoError");
    const auto result = run({"pdisk", "set", "--pdisk-ids", "[7:2] [7:1]", "--status", "BROKEN"});
    EXPECT_EQ(result.exit_status, 1);
    // There are two line ends because the reason carries its own and the status line adds another.
    // The JSON description below keeps just the one that belongs to the reason.
    EXPECT_EQ(result.stderr_text, "error, PDisk 7:1 (127.0.1.7:" + path_of(7, 1) + ") is reported as working one\n\n");
    EXPECT_TRUE(change_requests(*sim).empty());
    // Each disk is asked of its own node, one question per disk, lowest id first.
    const auto asked = page_requests(*sim, "viewer/json/pdiskinfo");
    // Both disks are asked about although [7:1] alone decides the refusal.
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& entry : asked) {
        EXPECT_EQ(entry["host"], "127.0.1.7");
        EXPECT_EQ(entry["params"], nlohmann::json::parse(R"([["node_id", "0"], ["enums", "1"]])"));
    }
    EXPECT_EQ(drive_status(7, 1), "ACTIVE");
    // The failed disk keeps its status too, since nothing was sent for either of them.
    EXPECT_EQ(drive_status(7, 2), "ACTIVE");

    sim->clear_request_log();
    const auto json_result = run({"pdisk", "set", "--pdisk-ids", "[7:1]", "--status", "BROKEN", "--format", "json"});
    EXPECT_EQ(json_result.exit_status, 1);
    EXPECT_EQ(json_lines(json_result.stdout_text),
              (std::vector<nlohmann::json>{
                  {{"status", "error"},
                   {"description", "PDisk 7:1 (127.0.1.7:" + path_of(7, 1) + ") is reported as working one\n"}}}));
    EXPECT_TRUE(change_requests(*sim).empty());
}

// Shows the two ways past the check on working disks: the node reports the disk as failed, or the
// operator passes --allow-working-disks.
TEST_F(PDiskSetTest, BrokenGoesThroughForFailedDisksOrWhenAllowed) {
    set_node_pdisk_state(8, 2, "DeviceIoError");
    const auto failed = run({"pdisk", "set", "--pdisk-ids", "[8:2]", "--status", "BROKEN"});
    EXPECT_EQ(failed.exit_status, 0) << failed.stderr_text;
    EXPECT_EQ(failed.stderr_text, "success\n");
    ASSERT_EQ(change_requests(*sim).size(), 1u);
    EXPECT_EQ(change_requests(*sim)[0].command(0).updatedrivestatus().status(), NSorvanBlobStorage::BROKEN);
    // One disk gives one question, and its answer lets the change through.
    EXPECT_EQ(page_requests(*sim, "viewer/json/pdiskinfo").size(), 1u);
    EXPECT_EQ(drive_status(8, 2), "BROKEN");

    // The counts below also rely on this starting with an empty request log, because the first
    // half has already logged one page request and one change.
    SetUp();  // one broken disk at a time, so that no group gets degraded
    const auto allowed = run({"pdisk", "set", "--pdisk-ids", "[9:2]", "--status", "BROKEN", "--allow-working-disks"});
    EXPECT_EQ(allowed.exit_status, 0) << allowed.stderr_text;
    // The switch skips the question altogether rather than ignoring its answer.
    EXPECT_TRUE(page_requests(*sim, "viewer/json/pdiskinfo").empty());
    EXPECT_EQ(change_requests(*sim).size(), 1u);
    EXPECT_EQ(drive_status(9, 2), "BROKEN");
}

// A node that answers without listing the disk is a different case from a node that does not
// answer. --unavail-as-offline is passed on purpose, to show that it covers only the second.
TEST_F(PDiskSetTest, DiskMissingFromItsNodesReportIsNotBroken) {
    edit_scenario([](nlohmann::json& s) { s["nodes"]["10"]["missing"] = true; });
    const auto result = run({"pdisk", "set", "--pdisk-ids", "[10:1]", "--status", "BROKEN", "--unavail-as-offline"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stderr_text,
              "error, PDisk 10:1 (127.0.1.10:" + path_of(10, 1) + ") is not found in node JSON monitoring\n\n");
    EXPECT_TRUE(change_requests(*sim).empty());
}

// The tool's own checks pass here and the controller says no, so the output describes a request
// result and not a tool refusal. The same command is run in four forms.
TEST_F(PDiskSetTest, ControllerRefusalIsReportedByVerbosity) {
    // Breaking three disks of one block-4-2 group is refused by the controller.
    const auto members = vslots_of_group(initial, 2147483648u);
    // The loops here index members 0 to 2, so a smaller group has to stop the test.
    ASSERT_GE(members.size(), 3u);
    std::string ids;
    // Builds a single argument of the form "[n:p] [n:p] [n:p] ", with a trailing space that the
    // tool must accept.
    for (int i = 0; i < 3; ++i) {
        ids += "[" + std::to_string(number(members[i]["VSlotId"]["NodeId"])) + ":" +
               std::to_string(number(members[i]["VSlotId"]["PDiskId"])) + "] ";
    }
    // --allow-working-disks gets these healthy disks past the node check. Without it the tool
    // would refuse by itself and the controller would never see the request.
    const std::vector<std::string> base = {"pdisk",    "set",    "--pdisk-ids",          ids,
                                           "--status", "BROKEN", "--allow-working-disks"};

    auto plain = run(base);
    EXPECT_EQ(plain.exit_status, 1);
    // Without --verbose the controller's reason is held back and the operator gets only the hint.
    EXPECT_EQ(plain.stderr_text, "error, add --verbose for more info\n");

    auto args = base;
    args.insert(args.end(), {"--format", "json"});
    auto json_result = run(args);
    EXPECT_EQ(json_result.exit_status, 1);
    EXPECT_EQ(json_lines(json_result.stdout_text),
              (std::vector<nlohmann::json>{{{"status", "error"}, {"description", "add --verbose for more info"}}}));

    // With --quiet the request result still prints: it is not a check of the tool.
    args = base;
    args.insert(args.begin(), "--quiet");
    auto quiet = run(args);
    EXPECT_EQ(quiet.exit_status, 1);
    EXPECT_EQ(quiet.stderr_text, "error, add --verbose for more info\n");

    // The three runs above each sent a request, so the log is cleared for the count of one at the
    // end to cover the verbose run alone.
    sim->clear_request_log();
    args = base;
    args.insert(args.begin(), "--verbose");
    auto verbose = run(args);
    EXPECT_EQ(verbose.exit_status, 1);
    // Searches instead of comparing from the start, so other verbose output may come before the
    // status line.
    const auto at = verbose.stderr_text.find("error, Request has failed: \nCommand {\n  UpdateDriveStatus {");
    ASSERT_NE(at, std::string::npos) << verbose.stderr_text;
    const std::string reason = verbose.stderr_text.substr(at);
    // The request, a blank line, then the response with the controller's reason.
    const auto response_at = reason.find("\n}\n\n");
    ASSERT_NE(response_at, std::string::npos) << reason;
    // Searching from response_at makes sure that the reason comes from the response part and not
    // from the printed request.
    EXPECT_NE(reason.find("ErrorDescription: ", response_at), std::string::npos) << reason;
    EXPECT_TRUE(reason.ends_with("\n\n\n")) << reason;
    EXPECT_EQ(change_requests(*sim).size(), 1u);

    // The commands stand or fall together: the refusal must not leave the first one or two disks
    // BROKEN.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(drive_status(number(members[i]["VSlotId"]["NodeId"]), number(members[i]["VSlotId"]["PDiskId"])),
                  "ACTIVE");
    }
}

// A node that cannot be asked: unknown state, or offline when the operator says so.
TEST(PDiskSetUnreachableNodeTest, UnavailAsOfflineDecides) {
    SimOptions options;
    options.args = {"--fault", "127.0.1.3=refuse"};
    SimProcess sim(options);
    // The BROKEN check asks the node's monitoring page, so the tool has to be given the
    // simulator's port for it.
    const std::vector<std::string> base = {
        "--mon-port", std::to_string(sim.mon_port()), "pdisk", "set", "--pdisk-ids", "[3:1]", "--status", "BROKEN"};
    const std::string path = find_pdisk(sim.scenario(), 3, 1)["Path"].get<std::string>();

    const auto strict = sim.vantel(base);
    EXPECT_EQ(strict.exit_status, 1);
    // Only the start of the line is fixed. What follows "status: " describes the failed connection
    // and is left open.
    const std::string line = "error, Can't determine PDisk 3:1 (127.0.1.3:" + path + ") status: ";
    const auto at = strict.stderr_text.find(line);
    ASSERT_NE(at, std::string::npos) << strict.stderr_text;
    // An unreachable node must not be reported like one that answered without the disk.
    EXPECT_EQ(strict.stderr_text.find("not found in node JSON monitoring"), std::string::npos) << strict.stderr_text;
    EXPECT_TRUE(change_requests(sim).empty());

    sim.clear_request_log();
    auto args = base;
    // The same command with this one switch added now counts the silent node's disk as offline,
    // which satisfies the check for BROKEN.
    args.push_back("--unavail-as-offline");
    const auto offline = sim.vantel(args);
    EXPECT_EQ(offline.exit_status, 0) << offline.stderr_text;
    // Compares only the end, so that text printed before the status line does not matter.
    EXPECT_TRUE(offline.stderr_text.ends_with("success\n")) << offline.stderr_text;
    ASSERT_EQ(change_requests(sim).size(), 1u);
    EXPECT_EQ(find_pdisk(sim.scenario(), 3, 1)["DriveStatus"], "BROKEN");
}

}  // namespace
}  // namespace vantel::testing
