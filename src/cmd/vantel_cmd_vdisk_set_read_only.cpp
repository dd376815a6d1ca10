// vdisk set-read-only: switch one VDisk into or out of read-only mode.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::vdisk_set_read_only {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--vdisk-id"}, {.type = Conversion::Text,
                                         .required = true,
                                         .help = "Vdisk id in format [GroupId:_:FailRealm:FailDomain:VDiskIdx]"});
    parser.add_argument({"value"}, {.type = Conversion::Text,
                                    .help = "Use one of the values to set or unset read-only mode",
                                    .choices = {"true", "false"}});
    add_ignore_degraded_group_check_option(parser);
    add_ignore_disintegrated_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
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
