// pool create virtual: define a storage pool for virtual groups.

#include "cmd/units.h"
#include "lib/change/blob_depot_args.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"

namespace vantel::cmd::pool_create_virtual {

namespace {

// Defines one storage pool with fixed erasure and VDisk kind and takes box, name and an optional
// kind from the command line. create_request builds the single command; do_ sends it and reports
// the answer.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--box-id"}, {.type = Conversion::Integer, .required = true, .help = "Containing box id"});
    parser.add_argument({"--name"}, {.type = Conversion::Text,
                                     .metavar = "POOL_NAME",
                                     .required = true,
                                     .help = "Virtual group pool name"});
    parser.add_argument({"--kind"}, {.type = Conversion::Text, .help = "Optional pool kind"});
}

// The controller assigns the pool id; a virtual pool has no groups of its
// own to count.
NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args) {
    NSorvanBlobStorage::TConfigRequest request = create_bsc_request(args);
    auto& pool = *request.add_command()->mutable_definestoragepool();
    // The option is parsed as a signed integer while the field is unsigned, so it goes through a
    // conversion that is given the option name.
    pool.set_boxid(option_to_uint64(args.get_int("box_id"), "--box-id"));
    // Fixed values that the user cannot override; no option feeds either field.
    pool.set_erasurespecies("none");
    pool.set_vdiskkind("Default");
    pool.set_name(args.get_string("name"));
    // Left unset when the option is omitted. An explicitly empty kind is still written, since only
    // absence is tested.
    if (const auto kind = args.get_optional_string("kind")) {
        pool.set_kind(*kind);
    }
    return request;
}

void do_(const ParsedArgs& args) {
    const NSorvanBlobStorage::TConfigRequest request = create_request(args);
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    report_request_result(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::pool_create_virtual

namespace vantel::cmd {

// Constant-initialised: the entry holds just literals and function addresses.
constinit const CommandUnit vantel_cmd_pool_create_virtual{
    .name = "vantel_cmd_pool_create_virtual",
    .description = "Create pool suitable for virtual groups",
    .add_options = &pool_create_virtual::add_options,
    .do_ = &pool_create_virtual::do_,
};

}  // namespace vantel::cmd
