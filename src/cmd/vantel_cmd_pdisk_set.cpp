// pdisk set: change the drive or decommit status of PDisks.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::pdisk_set {

namespace {

void add_options(ArgumentParser& parser) {
    add_pdisk_ids_option(parser, true);
    MutuallyExclusiveGroup& status = parser.add_mutually_exclusive_group(true);
    status.add_argument({"--status"}, {.type = Conversion::Text,
                                       .help = "Set status",
                                       .choices = {"UNKNOWN", "ACTIVE", "INACTIVE", "BROKEN", "FAULTY", "TO_BE_REMOVED"}});
    status.add_argument({"--decommit-status"},
                        {.type = Conversion::Text,
                         .help = "Set decomission status",
                         .choices = {"DECOMMIT_UNSET", "DECOMMIT_NONE", "DECOMMIT_PENDING", "DECOMMIT_IMMINENT",
                                     "DECOMMIT_REJECTED"}});
    add_allow_unusable_pdisks_option(parser);
    parser.add_argument({"--allow-working-disks"}, {.action = Action::StoreTrue, .help = "Allow settlement even if any of enlisted PDisks is still working"});
    add_ignore_degraded_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    add_ignore_vslot_quotas_option(parser);
    parser.add_argument({"--unavail-as-offline"}, {.action = Action::StoreTrue, .help = "Treat PDisks not reported by Node Whiteboard as offline"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::pdisk_set

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_pdisk_set{
    .name = "vantel_cmd_pdisk_set",
    .description = "Set pdisk properties. It may impact respective vdisks",
    .add_options = &pdisk_set::add_options,
    .do_ = &pdisk_set::do_,
};

}  // namespace vantel::cmd
