// pool list: one table row per storage pool.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::pool_list {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-group-status"}, {.action = Action::StoreTrue, .help = "Show columns with Group status"});
    parser.add_argument({"--show-vdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk status"});
    parser.add_argument({"--show-vdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk usage"});
    parser.add_argument({"--show-vdisk-estimated-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk estimated usage"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::pool_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_pool_list{
    .name = "vantel_cmd_pool_list",
    .description = "List pools",
    .add_options = &pool_list::add_options,
    .do_ = &pool_list::do_,
};

}  // namespace vantel::cmd
