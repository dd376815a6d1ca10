// pdisk remove-by-serial: tell the controller a drive no longer belongs to its box.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::pdisk_remove_by_serial {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--serial"}, {.type = Conversion::Text, .required = true, .help = "Disk serial number"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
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
