// group list: one table row per dynamic group.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_list {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-vdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk status"});
    parser.add_argument({"--show-vdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk usage"});
    parser.add_argument({"--virtual-groups-only"}, {.action = Action::StoreTrue, .help = "Show only virtual groups"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_list{
    .name = "vantel_cmd_group_list",
    .description = "List groups",
    .add_options = &group_list::add_options,
    .do_ = &group_list::do_,
};

}  // namespace vantel::cmd
