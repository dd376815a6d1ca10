// group check against the simulator: hand-built groups, well formed and
// broken in one way each, in pools of default and explicit geometry.
//
// Scenario (tests/scenarios/group_check.json): nodes 1-8 on racks 1-8 of
// dc-1, 9-11 and 12-14 on racks 1-3 of dc-2 and dc-3, node 15 on rack 1 of
// dc-1 too, node 16 (box 2) on rack 8 of dc-1. PDisk 1000 of every node is
// an SSD; node 1 has SSD 1001, node 8 a ROT 1001. Every pool takes SSDs of
// box 1. Pools, in the controller's order, and their groups (2147483648 + k):
//   m3dc  (mirror-3-dc)  0: well formed;  7: fail realms 0 and 1 both in dc-1
//   b42   (block-4-2)    1: well formed;  2: fail domain 7 on node 15, the
//                        rack of fail domain 0;  4: fail domain 7 on the ROT;
//                        5: fail domain 7 on node 16, outside box 1
//   pairs (two VDisks per fail domain)   3: fail domain 1 on racks 2 and 3
//   by-node (fail domains down to the node)   6: nodes 1, 15, 2, 3
// Group 0 is static.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/change_support.h"
#include "tests/cli_support.h"
#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

inline constexpr char GROUP_CHECK_SCENARIO[] = "group_check.json";

class GroupCheck : public ScenarioSuite<GROUP_CHECK_SCENARIO> {
protected:
    void SetUp() override { sim->clear_request_log(); }
};

std::string group(int k) { return std::to_string(2147483648ll + k); }

std::vector<std::string> check(const std::vector<std::string>& ids, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"group", "check", "--group-ids"};
    args.insert(args.end(), ids.begin(), ids.end());
    args.push_back("--failure-model");
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const std::string dc1_racks_1_to_7 =
    "dc-1::rack-1 dc-1::rack-2 dc-1::rack-3 dc-1::rack-4 dc-1::rack-5 dc-1::rack-6 dc-1::rack-7";

const std::string two_domains_on_one_rack = "Group 2147483650 from b42 is ill-formed: intersecting locations at "
                                            "prefix \"0\": 7 != 8\n" +
                                            dc1_racks_1_to_7 + " dc-1::rack-1\n";
const std::string domain_over_two_racks =
    "Group 2147483651 from pairs is ill-formed: nonunique locations at key \"0:1\": 2 != 1\n"
    "dc-1::rack-1 dc-1::rack-1 dc-1::rack-2 dc-1::rack-3\n";
const std::string pdisk_failing_filter = "Group 2147483652 from b42 contains incorrect PDisk\n";
const std::string pdisk_outside_box =
    "Group 2147483653 from b42 is ill-formed: PDisk [16:1000] of VDisk \"0:7:0\" is outside box 1\n" +
    dc1_racks_1_to_7 + " dc-1::rack-8\nGroup 2147483653 from b42 contains incorrect PDisk\n";
// One line of rack labels per fail realm.
const std::string two_realms_in_one_dc =
    "Group 2147483655 from m3dc is ill-formed: intersecting locations at prefix \"\": 2 != 3\n"
    "dc-1::rack-1 dc-1::rack-2 dc-1::rack-3\n"
    "dc-1::rack-4 dc-1::rack-5 dc-1::rack-6\n"
    "dc-3::rack-1 dc-3::rack-2 dc-3::rack-3\n";

struct CheckCase {
    std::string name;
    std::vector<std::string> args;
    int exit_status;
    std::string stdout_text;
    std::string stderr_text;
};

TEST_F(GroupCheck, ReportsEachIllFormedGroup) {
    const std::vector<CheckCase> cases = {
        // Group 6 breaks the default levels (nodes 1 and 15 share rack 1) but
        // not its pool's node-level fail domains.
        {"well_formed", check({group(0), group(1), group(6)}), 0, "", "success\n"},
        {"well_formed_json", check({group(0), group(1), group(6)}, {"--format", "json"}), 0,
         "{\"status\": \"success\"}\n", ""},
        {"static_group_accepted_and_skipped", check({"0", group(1)}), 0, "", "success\n"},
        {"static_group_alone", check({"0"}), 0, "", "success\n"},
        {"two_domains_on_one_rack", check({group(2)}), 1, "", "error, " + two_domains_on_one_rack + "\n"},
        {"domain_over_two_racks", check({group(3)}), 1, "", "error, " + domain_over_two_racks + "\n"},
        {"pdisk_failing_filter", check({group(4)}), 1, "", "error, " + pdisk_failing_filter + "\n"},
        {"pdisk_outside_box", check({group(5)}), 1, "", "error, " + pdisk_outside_box + "\n"},
        {"two_realms_in_one_dc", check({group(7)}), 1, "", "error, " + two_realms_in_one_dc + "\n"},
        // Pools in the controller's order, groups in configuration order,
        // whatever the order of the ids.
        {"all_in_pool_order", check({group(3), group(5), group(2), group(7), group(4), group(0), "0"}), 1, "",
         "error, " + two_realms_in_one_dc + two_domains_on_one_rack + pdisk_failing_filter + pdisk_outside_box +
             domain_over_two_racks + "\n"},
        {"failure_quiet", {"--quiet", "group", "check", "--group-ids", group(2), "--failure-model"}, 1, "", ""},
        {"failure_json", check({group(4), group(3)}, {"--format", "json"}), 1,
         "{\"status\": \"error\", \"description\": \"Group 2147483652 from b42 contains incorrect PDisk\\n"
         "Group 2147483651 from pairs is ill-formed: nonunique locations at key \\\"0:1\\\": 2 != 1\\n"
         "dc-1::rack-1 dc-1::rack-1 dc-1::rack-2 dc-1::rack-3\\n\"}\n",
         ""},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clear_request_log();
        const ProcessResult result = sim->vantel(c.args);
        EXPECT_EQ(result.exit_status, c.exit_status);
        EXPECT_EQ(result.stdout_text, c.stdout_text);
        EXPECT_EQ(result.stderr_text, c.stderr_text);
        // One snapshot read, nothing else.
        const auto requests = controller_requests(*sim);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(is_snapshot_read(requests[0])) << short_text(requests[0]);
    }
}

// An id the configuration does not hold stops the command before any group
// is checked: the ill-formed group named with it is not reported.
TEST_F(GroupCheck, UnknownIdsRefusedBeforeAnyCheck) {
    for (const std::string id : {"99", "2147483700", "-1", "4294967296"}) {
        SCOPED_TRACE(id);
        // "=" keeps "-1" from reading as an option.
        const ProcessResult result = sim->vantel(check({group(2), "--group-ids=" + id}));
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.stdout_text, "");
        EXPECT_TRUE(result.stderr_text.starts_with("Unexpected Error: Unknown group with id " + id + "\n"))
            << result.stderr_text;
        EXPECT_EQ(result.stderr_text.find("ill-formed"), std::string::npos) << result.stderr_text;
    }
}

// Run under the bare name "vantel" so the usage line does not depend on
// where the build folder is (a long path wraps it).
TEST_F(GroupCheck, NeedsGroupIdsAndOneCheck) {
    const std::string usage = "vantel [global options ...] group check [check options ...]\n";
    const std::string hint = "To see more info run 'vantel group check --help'\n";
    const std::vector<std::string> endpoint = {"-e", sim->endpoint(), "--grpc-port", std::to_string(sim->grpc_port())};
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"group", "check", "--failure-model"}, "Value group_ids is required\n"},
        {{"group", "check", "--group-ids", group(1)}, "Expected one of the next options: --failure-model\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        std::vector<std::string> all = endpoint;
        all.insert(all.end(), args.begin(), args.end());
        const ProcessResult result = run_vantel(all);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.stderr_text, usage + message);
        EXPECT_EQ(result.stdout_text, hint);
        EXPECT_TRUE(sim->request_log().empty());
    }
}

}  // namespace
}  // namespace vantel::testing
