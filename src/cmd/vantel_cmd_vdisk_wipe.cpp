// vdisk wipe: erase VDisks when their groups can afford it.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::vdisk_wipe {

namespace {

void add_options(ArgumentParser& parser) {
    add_vdisk_ids_option(parser, true);
    parser.add_argument({"--force"}, {.action = Action::StoreTrue, .help = "Force execution in spite of group safety check results"});
    add_ignore_degraded_group_check_option(parser);
    add_ignore_disintegrated_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    parser.add_argument({"--run"}, {.action = Action::StoreTrue, .help = "Run command (by default the command is not run)"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::vdisk_wipe

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_wipe{
    .name = "vantel_cmd_vdisk_wipe",
    .description = "Wipe vdisks",
    .add_options = &vdisk_wipe::add_options,
    .do_ = &vdisk_wipe::do_,
};

}  // namespace vantel::cmd
