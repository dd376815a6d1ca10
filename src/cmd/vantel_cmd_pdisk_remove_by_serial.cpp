// pdisk remove-by-serial: tell the controller a drive no longer belongs to its box.

#include "cmd/units.h"
#include "lib/common/change_request.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::pdisk_remove_by_serial {

namespace {

// Sends one remove-drive command that carries nothing but the serial, then reports the answer with
// its fail reason.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--serial"}, {.type = Conversion::Text, .required = true, .help = "Disk serial number"});
    add_basic_format_options(parser);
}

NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args) {
    NSorvanBlobStorage::TConfigRequest request = create_direct_request(args);
    // No box is sent, so the serial alone has to identify the drive. It is passed on exactly as
    // typed, with no check here for empty text.
    request.add_command()->mutable_removedriveserial()->set_serial(args.get_string("serial"));
    return request;
}

// There is no lookup in a snapshot beforehand; whether the serial is known comes out only in the
// response.
void do_(const ParsedArgs& args) {
    const NSorvanBlobStorage::TConfigRequest request = create_request(args);
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    report_request_result_with_fail_reason(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::pdisk_remove_by_serial

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_pdisk_remove_by_serial{
    .name = "vantel_cmd_pdisk_remove_by_serial",
    .description = "Remove disk from storage by serial number",
    .add_options = &pdisk_remove_by_serial::add_options,
    .do_ = &pdisk_remove_by_serial::do_,
};

}  // namespace vantel::cmd
