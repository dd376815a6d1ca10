// group decommit: hand physical groups over to a blob depot.

#include <iostream>

#include "cmd/units.h"
#include "lib/arg_parser/process_exit.h"
#include "lib/change/blob_depot_args.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::group_decommit {

namespace {

// The hive is named by --hive-id or --database, which exclude each other. The channel options are
// optional to the parser, because whether they are needed depends on one another; create_request
// checks that.
void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    MutuallyExclusiveGroup& hive = parser.add_mutually_exclusive_group(true);
    hive.add_argument({"--hive-id"}, {.type = Conversion::Integer, .help = "tablet id of containing hive"});
    hive.add_argument({"--database"}, {.type = Conversion::Text, .help = "database path of containing hive"});
    parser.add_argument({"--log-channel-sp"},
                        {.type = Conversion::Text, .metavar = "POOL_NAME", .help = "channel 0 specifier"});
    parser.add_argument({"--snapshot-channel-sp"}, {.type = Conversion::Text,
                                                   .metavar = "POOL_NAME",
                                                   .help = "channel 1 specifier (defaults to channel 0)"});
    parser.add_argument({"--data-channel-sp"}, {.type = Conversion::Text,
                                               .metavar = "POOL_NAME[*COUNT]",
                                               .help = "data channel specifier",
                                               .nargs = "*"});
}

// Plain text whatever the output flags: the operator must see why nothing
// was sent.
[[noreturn]] void missing_channel_option(const std::string& option) {
    std::cerr << option << " must be specified" << std::endl;
    // This call must not return: create_request relies on it and would otherwise go on to add
    // channel profiles with an option absent.
    exit_process(1);
}

// Puts all group ids, the hive and any channel profiles into a single command. It sends nothing
// itself, so an exit in here leaves the groups untouched.
NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args) {
    NSorvanBlobStorage::TConfigRequest request = create_bsc_request(args);
    auto& command = *request.add_command()->mutable_decommitgroups();
    for (const std::int64_t id : args.get_int_list("group_ids")) {
        // The parser yields 64-bit ids but the command takes 32-bit ones, so each goes through
        // option_to_uint32, along with the option name.
        command.add_groupids(option_to_uint32(id, "--group-ids"));
    }
    set_blob_depot_hive(command, args);
    // Without channel options the command goes out with no channel profiles from here. With them,
    // both the log and the data channel must be given; the log channel is tested first, so if both
    // are absent only --log-channel-sp is reported.
    if (has_channel_options(args)) {
        if (!args.has("log_channel_sp")) {
            missing_channel_option("--log-channel-sp");
        }
        if (!args.has("data_channel_sp")) {
            missing_channel_option("--data-channel-sp");
        }
        add_channel_profiles(command, args);
    }
    return request;
}

// The request is kept after sending because the report needs it together with the response.
void do_(const ParsedArgs& args) {
    const NSorvanBlobStorage::TConfigRequest request = create_request(args);
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    report_request_result(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::group_decommit

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_decommit{
    .name = "vantel_cmd_group_decommit",
    .description = "Decommit physical group",
    .add_options = &group_decommit::add_options,
    .do_ = &group_decommit::do_,
};

}  // namespace vantel::cmd
