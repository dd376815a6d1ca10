// group virtual create: allocate virtual groups backed by a blob depot.

#include <charconv>
#include <chrono>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cmd/units.h"
#include "lib/arg_parser/process_exit.h"
#include "lib/change/blob_depot_args.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/host_access_options.h"
#include "lib/common/snapshot.h"

namespace vantel::cmd::group_virtual_create {

namespace {

// Turns the command line into a single config request that holds one allocate command per --name,
// sends it and reports the answer. With --wait it then polls snapshots until the names have
// settled. do_ runs the steps in that order: create_request, perform_request,
// report_request_result, wait_for_groups. The names are the only link between the request and the
// polling, since the response is not used to find the new groups. Malformed pool ids and failed
// allocations both end the process with code 1.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--name"}, {.type = Conversion::Text,
                                     .required = true,
                                     .help = "cluster-unique name(s) of newly created virtual groups",
                                     .nargs = "+"});
    MutuallyExclusiveGroup& hive = parser.add_mutually_exclusive_group(true);
    hive.add_argument({"--hive-id"}, {.type = Conversion::Integer, .help = "tablet id of containing hive"});
    hive.add_argument({"--database"}, {.type = Conversion::Text, .help = "database path of containing hive"});
    // create_request depends on one of these two being given: without --storage-pool-id it reads
    // --storage-pool-name with no check for absence.
    MutuallyExclusiveGroup& pool = parser.add_mutually_exclusive_group(true);
    pool.add_argument({"--storage-pool-name"}, {.type = Conversion::Text,
                                               .metavar = "POOL_NAME",
                                               .help = "name of the containing storage pool"});
    pool.add_argument({"--storage-pool-id"},
                      {.type = Conversion::Text, .metavar = "BOX:POOL", .help = "id of the cotaining storage pool"});
    parser.add_argument({"--log-channel-sp"}, {.type = Conversion::Text,
                                              .metavar = "POOL_NAME",
                                              .required = true,
                                              .help = "channel 0 specifier"});
    parser.add_argument({"--snapshot-channel-sp"}, {.type = Conversion::Text,
                                                   .metavar = "POOL_NAME",
                                                   .help = "channel 1 specifier (defaults to channel 0)"});
    parser.add_argument({"--data-channel-sp"}, {.type = Conversion::Text,
                                               .metavar = "POOL_NAME[*COUNT]",
                                               .required = true,
                                               .help = "data channel specifier",
                                               .nargs = "+"});
    parser.add_argument({"--wait"}, {.action = Action::StoreTrue, .help = "wait for operation to complete by polling"});
}

// Accepts digits only and needs the whole text consumed. from_chars skips no blanks and takes no
// plus sign, and for an unsigned target no minus either; a number beyond 64 bits comes back as an
// error. "12" gives 12, while "12a" stops at the "a", so stop differs from end and the result is
// nullopt.
std::optional<std::uint64_t> parse_decimal(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// "BOX:POOL", two decimal numbers around one ":".
std::optional<NSorvanBlobStorage::TBoxStoragePoolId> parse_storage_pool_id(const std::string& text) {
    // Splits at the first colon, which leaves any further one in the pool half. "1:2:3" yields "1"
    // and "2:3", and the second fails to parse. ":5" fails as well, because its box half is empty.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const auto box = parse_decimal(text.substr(0, colon));
    const auto pool = parse_decimal(text.substr(colon + 1));
    if (!box || !pool) {
        return std::nullopt;
    }
    NSorvanBlobStorage::TBoxStoragePoolId id;
    id.set_boxid(*box);
    id.set_storagepoolid(*pool);
    return id;
}

// One AllocateVirtualGroup per name, all with the same pool and profiles.
NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args) {
    std::optional<NSorvanBlobStorage::TBoxStoragePoolId> pool_id;
    // The id is parsed once, ahead of the request, so a malformed value ends the run before any
    // command is built. An empty pool_id after this block means that the pool is chosen by name.
    if (const auto text = args.get_optional_string("storage_pool_id")) {
        pool_id = parse_storage_pool_id(*text);
        if (!pool_id) {
            std::cerr << "Invalid --storage-pool-id=" << *text << " format, <number>:<number> expected" << std::endl;
            exit_process(1);
        }
    }
    NSorvanBlobStorage::TConfigRequest request = create_bsc_request(args);
    // A name given twice produces two commands here, whereas wait_for_groups folds duplicates into
    // one entry.
    for (const std::string& name : args.get_string_list("name")) {
        auto& command = *request.add_command()->mutable_allocatevirtualgroup();
        command.set_name(name);
        set_blob_depot_hive(command, args);
        if (pool_id) {
            *command.mutable_storagepoolid() = *pool_id;
        } else {
            command.set_storagepoolname(args.get_string("storage_pool_name"));
        }
        add_channel_profiles(command, args);
    }
    return request;
}

// Polls the virtual groups once a second until every name is WORKING or
// CREATE_FAILED. A name that is not among them any more (cancelled meanwhile)
// will never get there and counts as not created.
void wait_for_groups(const std::vector<std::string>& names) {
    // Holds the names still without a final state. As a set it waits once for a repeated name: "a
    // b a" becomes {a, b}.
    std::set<std::string> pending(names.begin(), names.end());
    std::vector<std::string> errors;
    while (true) {
        // Has to sit inside the loop, because the wait can end only when a later snapshot shows
        // changed states.
        const auto base = fetch_base_config(false, true, false);
        // Starts empty in every round. Kept across rounds, it would go on vouching for a group
        // that has since vanished, and the name would stay pending.
        std::set<std::string> seen;
        for (const auto& group : base->group()) {
            if (!group.has_virtualgroupinfo()) {
                continue;
            }
            const auto& info = group.virtualgroupinfo();
            // Skips groups that were not asked for and also names settled in an earlier round, so
            // a failure is recorded once.
            if (!pending.contains(info.name())) {
                continue;
            }
            // Recorded before the state is looked at, so a group in any other state counts as
            // present and stays pending for the next round.
            seen.insert(info.name());
            if (info.state() == NSorvanBlobStorage::WORKING) {
                pending.erase(info.name());
            } else if (info.state() == NSorvanBlobStorage::CREATE_FAILED) {
                pending.erase(info.name());
                errors.push_back(info.name() + ": " + info.errorreason());
            }
        }
        // Only names that did not settle above are left here. The iterator must come from erase,
        // as the erased one is no longer valid. With {a, b} pending and only b in the snapshot, a
        // is reported as not found and b waits on.
        for (auto it = pending.begin(); it != pending.end();) {
            if (seen.contains(*it)) {
                ++it;
                continue;
            }
            errors.push_back(*it + ": virtual group not found");
            it = pending.erase(it);
        }
        // Tested before the sleep, so a run whose groups have all settled returns without a
        // further second of delay.
        if (pending.empty()) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    // Failures are gathered until the last name settles, so one failed group does not cut short
    // the wait for the others.
    if (!errors.empty()) {
        std::cerr << "Some of groups were not created:\n";
        for (const std::string& line : errors) {
            std::cerr << line << "\n";
        }
        std::cerr.flush();
        exit_process(1);
    }
}

void do_(const ParsedArgs& args) {
    const NSorvanBlobStorage::TConfigRequest request = create_request(args);
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    // A refused request created nothing, so there is nothing to wait for.
    report_request_result(args, request, response);
    // A dry run is not meant to leave groups behind, so waiting after one would report the names
    // as not found.
    if (args.get_bool("wait") && !is_dry_run(args)) {
        wait_for_groups(args.get_string_list("name"));
    }
}

}  // namespace

}  // namespace vantel::cmd::group_virtual_create

namespace vantel::cmd {

// constinit makes the compiler reject an initialiser that would need code at startup, so this
// entry is ready before any dynamic initialisation.
constinit const CommandUnit vantel_cmd_group_virtual_create{
    .name = "vantel_cmd_group_virtual_create",
    .description = "Create virtual group backed by RuroRodad",
    .add_options = &group_virtual_create::add_options,
    .do_ = &group_virtual_create::do_,
};

}  // namespace vantel::cmd
