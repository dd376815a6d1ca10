// group state: query or set the "down" state of groups.

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/transport/fetch.h"
#include "lib/common/host_access_options.h"
#include "lib/common/json_cell.h"
#include "lib/common/shared_options.h"
#include "lib/common/status_output.h"
#include "lib/table/control_escape.h"

namespace vantel::cmd::group_state {

namespace {

// The storage controller tablet of domain 1: 4097 | (1 << 56).
constexpr std::uint64_t CONTROLLER_TABLET_ID = 4097ull | (1ull << 56);

// Shows or changes the down state of groups through the page of the storage controller tablet. do_
// chooses between query and set_down, and both send one request per group, in the given order,
// through controller_page. Reads may be repeated, whereas a change is sent once. Answers that
// carry an error are collected over all groups and reported together, so a failure for one group
// does not undo changes already made to others.
void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    // The group is required and exclusive, so exactly one of the three flags is set. do_ relies on
    // this when it treats "neither query nor down" as up.
    MutuallyExclusiveGroup& state = parser.add_mutually_exclusive_group(true);
    state.add_argument({"--query"}, {.action = Action::StoreTrue, .help = "Query group state"});
    state.add_argument({"--down"}, {.action = Action::StoreTrue, .help = "Change group state to down"});
    state.add_argument({"--up"}, {.action = Action::StoreTrue, .help = "Change group state back to up"});
    parser.add_argument({"--persist"}, {.action = Action::StoreTrue, .help = "Save changes to blog storage controller"});
}

// The caller supplies the repeat policy because reads and changes go to the same path and differ
// only in their parameters.
nlohmann::json controller_page(const UrlParams& page_params, const RequestRepeat& repeat) {
    FetchOptions options;
    options.params = {{"TabletID", std::to_string(CONTROLLER_TABLET_ID)}};
    options.params.insert(options.params.end(), page_params.begin(), page_params.end());
    options.repeat = repeat;
    return fetch("tablets/app", options);
}

nlohmann::json get_down(std::int64_t group_id) {
    return controller_page({{"page", "GetDown"}, {"group", std::to_string(group_id)}}, repeatable());
}

// A member the answer lacks prints as None, like a null one.
std::string member_text(const nlohmann::json& answer, const char* name) {
    if (!answer.is_object()) {
        return "None";
    }
    const auto it = answer.find(name);
    return it == answer.end() ? "None" : json_value_text(*it);
}

void query(const std::vector<std::int64_t>& group_ids) {
    // Every answer first, so that a failed request prints no partial list.
    std::vector<nlohmann::json> answers;
    answers.reserve(group_ids.size());
    for (const std::int64_t group_id : group_ids) {
        answers.push_back(get_down(group_id));
    }
    for (const auto& answer : answers) {
        // The text comes from the answer, so its control characters are escaped before they reach
        // the terminal. The line break is added outside the call, otherwise it would be escaped
        // too.
        std::cout << table::escape_controls("GroupId# " + member_text(answer, "GroupId") + " Down# " +
                                            member_text(answer, "Down") + " PersistedDown# " +
                                            member_text(answer, "PersistedDown")) +
                         "\n";
    }
    std::cout << std::flush;
}

// A dry run reads each group instead of changing it, so that a group the
// controller does not know fails as it would.
void set_down(const ParsedArgs& args, const std::vector<std::int64_t>& group_ids, bool down) {
    const std::string persist = args.get_bool("persist") ? "1" : "0";
    std::string errors;
    for (const std::int64_t group_id : group_ids) {
        const std::string group = std::to_string(group_id);
        // A change goes out under sent_once, since repeating a request whose outcome is unknown
        // could apply it twice. The text passed along names the command that shows the present
        // state of this group.
        const nlohmann::json answer =
            is_dry_run(args) ? get_down(group_id)
                             : controller_page({{"page", "SetDown"},
                                                {"group", group},
                                                {"down", down ? "1" : "0"},
                                                {"persist", persist}},
                                               sent_once("`vantel group state --query --group-ids " + group + "`"));
        // An error is noted and the loop goes on, so the remaining groups are still handled. The
        // check serves dry runs as well, where the answer comes from get_down.
        if (answer.is_object() && answer.contains("Error")) {
            errors += "GroupId# " + group + " Error# " + json_value_text(answer["Error"]) + "\n";
        }
    }
    // An empty error text doubles as the success flag. The status is printed before the exit, so
    // the failed groups are named along with exit code 1.
    print_status(args, errors.empty(), errors);
    if (!errors.empty()) {
        exit_process(1);
    }
}

void do_(const ParsedArgs& args) {
    const std::vector<std::int64_t> group_ids = args.get_int_list("group_ids");
    if (args.get_bool("query")) {
        query(group_ids);
    } else {
        // With --up the down flag is false, which set_down sends as "0".
        set_down(args, group_ids, args.get_bool("down"));
    }
}

}  // namespace

}  // namespace vantel::cmd::group_state

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_state{
    .name = "vantel_cmd_group_state",
    .description = "Change or query group state",
    .add_options = &group_state::add_options,
    .do_ = &group_state::do_,
};

}  // namespace vantel::cmd
