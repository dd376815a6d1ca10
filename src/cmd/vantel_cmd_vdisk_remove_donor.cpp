// vdisk remove-donor: drop the donor copies of VDisks.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::vdisk_remove_donor {

namespace {

void add_options(ArgumentParser& parser) {
    add_vdisk_ids_option(parser, true);
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::vdisk_remove_donor

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_remove_donor{
    .name = "vantel_cmd_vdisk_remove_donor",
    .description = "Remove vdisks that are in donor mode",
    .add_options = &vdisk_remove_donor::add_options,
    .do_ = &vdisk_remove_donor::do_,
};

}  // namespace vantel::cmd
