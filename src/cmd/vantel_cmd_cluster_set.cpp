// cluster set: change one cluster-wide setting of the controller.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::cluster_set {

namespace {

void add_options(ArgumentParser& parser) {
    MutuallyExclusiveGroup& setting = parser.add_mutually_exclusive_group(true);
    setting.add_argument({"--default-max-slots"},
                         {.type = Conversion::Integer,
                          .help = "Number of maximum slots for PDisks without explicit ExpectedSlotCount setting"});
    // Each enable/disable pair writes one dest, which stays absent when neither is given.
    setting.add_argument({"--enable-self-heal"}, {.action = Action::StoreConst,
                                                  .help = "Enable SelfHeal for cluster",
                                                  .const_ = true,
                                                  .dest = "self_heal"});
    setting.add_argument({"--disable-self-heal"}, {.action = Action::StoreConst,
                                                   .help = "Disable SelfHeal for cluster",
                                                   .const_ = false,
                                                   .dest = "self_heal"});
    setting.add_argument({"--enable-donor-mode"}, {.action = Action::StoreConst,
                                                   .help = "Enable donor mode for cluster",
                                                   .const_ = true,
                                                   .dest = "donor_mode"});
    setting.add_argument({"--disable-donor-mode"}, {.action = Action::StoreConst,
                                                    .help = "Disable donor mode for cluster",
                                                    .const_ = false,
                                                    .dest = "donor_mode"});
    setting.add_argument({"--scrub-periodicity"},
                         {.type = Conversion::Text,
                          .metavar = "N",
                          .help = "Scrub periodicity (in NdNhNmNs format or \"disable\")"});
    setting.add_argument({"--pdisk-space-margin-promille"}, {.type = Conversion::Integer,
                                                             .metavar = "N",
                                                             .help = "PDisk space margin measured in ‰"});
    setting.add_argument({"--group-reserve-min"},
                         {.type = Conversion::Integer, .metavar = "N", .help = "Group reserve constant minimum"});
    setting.add_argument({"--group-reserve-part-ppm"}, {.type = Conversion::Integer,
                                                        .metavar = "N",
                                                        .help = "Group reserve linear constant measured in PPM"});
    setting.add_argument({"--max-scrubbed-disks-at-once"},
                         {.type = Conversion::Integer,
                          .metavar = "N",
                          .help = "Maximum number of simultaneously scrubbed PDisks"});
    setting.add_argument({"--pdisk-space-color-border"},
                         {.type = Conversion::Text,
                          .help = "PDisk space color border",
                          .choices = {"GREEN", "CYAN", "LIGHT_YELLOW", "YELLOW", "LIGHT_ORANGE", "PRE_ORANGE", "ORANGE",
                                      "RED", "BLACK"}});
    setting.add_argument({"--disk-management-mode"},
                         {.type = Conversion::Text,
                          .help = "Disk management mode",
                          .choices = {"DISCOVER_SERIAL", "CHECK_SERIAL", "ONLY_SERIAL"}});
    setting.add_argument({"--enable-self-heal-local-policy"}, {.action = Action::StoreConst,
                                                               .help = "Enable SelfHeal local policy for cluster",
                                                               .const_ = true,
                                                               .dest = "self_heal_local_policy"});
    setting.add_argument({"--disable-self-heal-local-policy"}, {.action = Action::StoreConst,
                                                                .help = "Disable SelfHeal local policy for cluster",
                                                                .const_ = false,
                                                                .dest = "self_heal_local_policy"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::cluster_set

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_set{
    .name = "vantel_cmd_cluster_set",
    .description = "Set cluster wide settings",
    .add_options = &cluster_set::add_options,
    .do_ = &cluster_set::do_,
};

}  // namespace vantel::cmd
