// vdisk evict: move VDisks away from their PDisks.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::vdisk_evict {

namespace {

void add_options(ArgumentParser& parser) {
    add_vdisk_ids_option(parser, true);
    add_allow_unusable_pdisks_option(parser);
    add_ignore_degraded_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    add_ignore_vslot_quotas_option(parser);
    parser.add_argument({"--move-only-to-operational-pdisks"}, {.action = Action::StoreTrue, .help = "Move VDisks only to operational PDisks"});
    parser.add_argument({"--suppress-donor-mode"}, {.action = Action::StoreTrue, .help = "Do not leave the previous VDisk in donor mode after the moving and drop it"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::vdisk_evict

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_evict{
    .name = "vantel_cmd_vdisk_evict",
    .description = "Relocate vdisks to other pdisks",
    .add_options = &vdisk_evict::add_options,
    .do_ = &vdisk_evict::do_,
};

}  // namespace vantel::cmd
