// pdisk add-by-serial: tell the controller a drive with this serial belongs to a box.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::pdisk_add_by_serial {

namespace {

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

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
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
