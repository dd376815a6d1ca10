// pdisk add-by-serial: tell the controller a drive with this serial belongs to a box.

#include <string>

#include "cmd/units.h"
#include "lib/change/pdisk_config_text.h"
#include "lib/commands/errors.h"
#include "lib/common/change_request.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::pdisk_add_by_serial {

namespace {

using NSorvanBlobStorage::TConfigRequest;
using NSorvanBlobStorage::TConfigResponse;

// Validates the drive's serial, box, kind, type and optional config text, packs them into one
// add-drive command and sends it. create_request does the checking and throws GeneralError on bad
// values, so do_ reaches perform_request only with a complete request. The answer is reported
// together with its fail reason.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--serial"}, {.type = Conversion::Text, .required = true, .help = "Disk serial number"});
    parser.add_argument({"--box"}, {.type = Conversion::Integer, .required = true, .help = "Box of PDisk"});
    parser.add_argument({"--kind"}, {.type = Conversion::Integer, .help = "Kind of PDisk"});
    parser.add_argument({"--pdisk-type"}, {.type = Conversion::Text,
                                           .default_ = "UNKNOWN_TYPE",
                                           .help = "Type of PDisk",
                                           .choices = {"ROT", "SSD", "NVME", "UNKNOWN_TYPE"}});
    parser.add_argument({"--pdisk-config"},
                        {.type = Conversion::Text, .metavar = "TEXT_PROTOBUF", .help = "Proto config for PDisk"});
    add_basic_format_options(parser);
}

// Ids are unsigned on the wire; a negative one would silently name another box.
std::uint64_t non_negative(std::int64_t value, const std::string& option) {
    // Without this check the cast would turn -1 into 18446744073709551615. The option name is
    // passed in only for the message.
    if (value < 0) {
        throw GeneralError("Invalid " + option + " value " + std::to_string(value));
    }
    return static_cast<std::uint64_t>(value);
}

TConfigRequest create_request(const ParsedArgs& args) {
    TConfigRequest request = create_direct_request(args);
    auto& command = *request.add_command()->mutable_adddriveserial();
    command.set_serial(args.get_string("serial"));
    command.set_boxid(non_negative(args.get_int("box"), "--box"));
    // An omitted kind and an explicit 0 both leave the field unset. A negative kind passes this
    // test and is then rejected by non_negative.
    if (const auto kind = args.get_optional_int("kind"); kind && *kind != 0) {
        command.set_kind(non_negative(*kind, "--kind"));
    }
    // Maps the option text to the enum value. The default "UNKNOWN_TYPE" takes the same path, so
    // the type field is set even when the option is omitted. A name that the enum does not know
    // makes the parse return false and stops the run.
    NSorvanBlobStorage::EPDiskType type{};
    if (!NSorvanBlobStorage::EPDiskType_Parse(args.get_string("pdisk_type"), &type)) {
        throw GeneralError("Invalid --pdisk-type " + args.get_string("pdisk_type"));
    }
    command.set_pdisktype(type);
    // Empty text is treated like an omitted option: the config field stays unset instead of being
    // filled from an empty string.
    if (const auto config = args.get_optional_string("pdisk_config"); config && !config->empty()) {
        *command.mutable_pdiskconfig() = parse_pdisk_config(*config);
    }
    return request;
}

void do_(const ParsedArgs& args) {
    const TConfigRequest request = create_request(args);
    const TConfigResponse response = perform_request(request);
    report_request_result_with_fail_reason(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::pdisk_add_by_serial

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_pdisk_add_by_serial{
    .name = "vantel_cmd_pdisk_add_by_serial",
    .description = "Add disk to storage box by serial number",
    .add_options = &pdisk_add_by_serial::add_options,
    .do_ = &pdisk_add_by_serial::do_,
};

}  // namespace vantel::cmd
