// vdisk list: one table row per VDisk of the dynamic groups.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::vdisk_list {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-pdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk statuses"});
    parser.add_argument({"--show-vdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk usage"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::vdisk_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_list{
    .name = "vantel_cmd_vdisk_list",
    .description = "List vdisks",
    .add_options = &vdisk_list::add_options,
    .do_ = &vdisk_list::do_,
};

}  // namespace vantel::cmd
