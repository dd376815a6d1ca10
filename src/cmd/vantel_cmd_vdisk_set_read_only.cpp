// vdisk set-read-only: switch one VDisk into or out of read-only mode.

#include <optional>
#include <string>

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/host_access_options.h"
#include "lib/common/node_monitoring.h"
#include "lib/common/shared_options.h"
#include "lib/common/snapshot.h"
#include "lib/common/status_output.h"

namespace vantel::cmd::vdisk_set_read_only {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--vdisk-id"}, {.type = Conversion::Text,
                                         .required = true,
                                         .help = "Vdisk id in format [GroupId:_:FailRealm:FailDomain:VDiskIdx]"});
    // Without a leading dash this is a positional word, and the parser refuses anything but the
    // two choices.
    parser.add_argument({"value"}, {.type = Conversion::Text,
                                    .help = "Use one of the values to set or unset read-only mode",
                                    .choices = {"true", "false"}});
    add_ignore_degraded_group_check_option(parser);
    add_ignore_disintegrated_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    add_basic_format_options(parser);
}

// Turns the word into the flag for create_readonly_request: "true" switches read-only mode on and
// "false" switches it off.
NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args,
                                                  const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
    const std::optional<std::string> value = args.get_optional_string("value");
    // An empty optional differs from both words, so a missing value also ends in the error. This
    // makes the dereference of `value` below valid.
    if (value != "true" && value != "false") {
        throw GeneralError("invalid 'value' argument: " + value.value_or("<missing>"));
    }
    return create_readonly_request(args, vslot, *value == "true");
}

void do_(const ParsedArgs& args) {
    const auto base = fetch_base_config();
    const auto vslots = get_vslots_by_vdisk_ids(*base, {args.get_string("vdisk_id")});
    // An unknown id gives 0 here. The request is built from `vslots.front()`, so this refusal has
    // to end the command before that point.
    if (vslots.size() != 1) {
        refuse_before_sending(args, "Unexpected number of found vslots: " + std::to_string(vslots.size()));
    }
    // Tested after the lookup, so an id that is not found is reported first even with `--dry-run`,
    // and before any request is built or sent.
    if (is_dry_run(args)) {
        throw GeneralError("--dry-run is not supported for this command");
    }
    const NSorvanBlobStorage::TConfigRequest request = create_request(args, vslots.front());
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    // The full reason is shown without --verbose: a refusal here needs the controller's words.
    const bool success = is_successful_response(request, response);
    // The reason stays empty on success; on failure it is taken from the request and the response.
    print_status(args, success, success ? std::string() : request_failure_text(request, response));
    // The status is printed first, because the exit ends the process; the code 1 lets scripts see
    // the failure.
    if (!success) {
        exit_process(1);
    }
}

}  // namespace

}  // namespace vantel::cmd::vdisk_set_read_only

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_set_read_only{
    .name = "vantel_cmd_vdisk_set_read_only",
    .description = "Set vdisk read-only mode (experimental mode that might help restore data in certain situations)",
    .add_options = &vdisk_set_read_only::add_options,
    .do_ = &vdisk_set_read_only::do_,
};

}  // namespace vantel::cmd
