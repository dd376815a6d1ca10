// group virtual cancel: stop the creation or decommission of a virtual group.

#include "cmd/units.h"
#include "lib/change/blob_depot_args.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"

namespace vantel::cmd::group_virtual_cancel {

namespace {

// Sends the storage controller a single command that cancels a virtual group. create_request
// builds the request, perform_request sends it, and report_request_result gets both the request
// and the response to report the outcome.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--group-id"}, {.type = Conversion::Integer, .required = true, .help = "group id to cancel"});
}

NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args) {
    NSorvanBlobStorage::TConfigRequest request = create_bsc_request(args);
    // The parsed option is a 64-bit integer, but the group id is passed on as 32 bits. The
    // conversion therefore goes through option_to_uint32, with the option name at hand, and not
    // through a plain cast that would wrap.
    request.add_command()->mutable_cancelvirtualgroup()->set_groupid(
        option_to_uint32(args.get_int("group_id"), "--group-id"));
    return request;
}

void do_(const ParsedArgs& args) {
    const NSorvanBlobStorage::TConfigRequest request = create_request(args);
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    report_request_result(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::group_virtual_cancel

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_virtual_cancel{
    .name = "vantel_cmd_group_virtual_cancel",
    .description = "Cancel virtual group creation/decommission",
    .add_options = &group_virtual_cancel::add_options,
    .do_ = &group_virtual_cancel::do_,
};

}  // namespace vantel::cmd
