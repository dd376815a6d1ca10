// group state against the simulator: the controller's GetDown and SetDown
// pages with their exact parameters, the printed answers, and refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/change_support.h"
#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

using nlohmann::json;

// In report_blobs.json group 2147483649 is down, persistently; 2147483648 is up.
class GroupState : public ChangeTest {
protected:
    static void SetUpTestSuite() {
        SimOptions options;
        options.scenario_file = scenario_path("report_blobs.json");
        start(options);
    }

    static void reset() {
        sim->load_scenario(initial.dump());
        sim->clear_request_log();
    }

    // The parameters of every controller page request, oldest first.
    static std::vector<json> app_params() {
        std::vector<json> out;
        for (const auto& entry : page_requests(*sim, "tablets/app")) {
            out.push_back(entry["params"]);
        }
        return out;
    }

    // Parameters as the request log lists them: [name, value] pairs in order.
    static json pairs(const std::vector<std::pair<std::string, std::string>>& params) {
        json out = json::array();
        for (const auto& [name, value] : params) {
            out.push_back(json::array({name, value}));
        }
        return out;
    }
    static json get_down(const std::string& group) {
        return pairs({{"TabletID", "72057594037932033"}, {"page", "GetDown"}, {"group", group}});
    }
    static json set_down(const std::string& group, const std::string& down, const std::string& persist) {
        return pairs({{"TabletID", "72057594037932033"}, {"page", "SetDown"}, {"group", group}, {"down", down},
                      {"persist", persist}});
    }

    static void expect_run(const ProcessResult& result, int status, const std::string& stdout_text,
                           const std::string& stderr_text) {
        EXPECT_EQ(result.exit_status, status);
        EXPECT_EQ(result.stdout_text, stdout_text);
        EXPECT_EQ(result.stderr_text, stderr_text);
    }

    static std::string query(const std::string& group) {
        return sim->vantel({"group", "state", "--query", "--group-ids", group}).stdout_text;
    }
};

TEST_F(GroupState, QueryPrintsTheAnswersInTheOrderGiven) {
    // Group 5 does not exist: its answer carries only an error, so every
    // member prints as None.
    expect_run(
        sim->vantel({"group", "state", "--query", "--group-ids", "2147483649", "--group-ids", "5", "2147483648"}), 0,
        "GroupId# 2147483649 Down# True PersistedDown# True\n"
        "GroupId# None Down# None PersistedDown# None\n"
        "GroupId# 2147483648 Down# False PersistedDown# False\n",
        "");
    EXPECT_EQ(app_params(), (std::vector<json>{get_down("2147483649"), get_down("5"), get_down("2147483648")}));
}

TEST_F(GroupState, ChangesSendDownAndPersist) {
    struct Case {
        std::string group;
        std::vector<std::string> flags;
        std::string down, persist;
        std::string state_after;
    };
    // The controller keeps the persisted mark unless asked to persist.
    const std::vector<Case> cases = {
        {"2147483649", {"--down"}, "1", "0", "GroupId# 2147483649 Down# True PersistedDown# True\n"},
        {"2147483649", {"--up"}, "0", "0", "GroupId# 2147483649 Down# False PersistedDown# True\n"},
        {"2147483649", {"--up", "--persist"}, "0", "1", "GroupId# 2147483649 Down# False PersistedDown# False\n"},
        {"2147483648", {"--persist", "--down"}, "1", "1", "GroupId# 2147483648 Down# True PersistedDown# True\n"},
        {"2147483648", {"--down"}, "1", "0", "GroupId# 2147483648 Down# True PersistedDown# False\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group + " " + c.flags.front() + " " + c.flags.back());
        reset();
        std::vector<std::string> args = {"group", "state", "--group-ids", c.group};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        expect_run(sim->vantel(args), 0, "", "success\n");
        EXPECT_EQ(app_params(), (std::vector<json>{set_down(c.group, c.down, c.persist)}));
        EXPECT_EQ(query(c.group), c.state_after);
    }
}

TEST_F(GroupState, RefusedChangesAreListedAndTheRunFails) {
    expect_run(sim->vantel({"group", "state", "--down", "--group-ids", "7", "2147483648", "8"}), 1, "",
               "error, GroupId# 7 Error# Group 7 not found\n"
               "GroupId# 8 Error# Group 8 not found\n"
               "\n");
    // Every group is asked; the known one is changed all the same.
    EXPECT_EQ(app_params(), (std::vector<json>{set_down("7", "1", "0"), set_down("2147483648", "1", "0"),
                                               set_down("8", "1", "0")}));
    EXPECT_EQ(query("2147483648"), "GroupId# 2147483648 Down# True PersistedDown# False\n");

    expect_run(sim->vantel({"--quiet", "group", "state", "--up", "--group-ids", "7"}), 1, "", "");
}

}  // namespace
}  // namespace vantel::testing
