// box list: one table row per box and PDisk type.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::box_list {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-pdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk status"});
    parser.add_argument({"--show-pdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk usage"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::box_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_box_list{
    .name = "vantel_cmd_box_list",
    .description = "List boxes",
    .add_options = &box_list::add_options,
    .do_ = &box_list::do_,
};

}  // namespace vantel::cmd
