// pdisk list: one table row per PDisk of the snapshot.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::pdisk_list {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-pdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk usage"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::pdisk_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_pdisk_list{
    .name = "vantel_cmd_pdisk_list",
    .description = "List pdisks",
    .add_options = &pdisk_list::add_options,
    .do_ = &pdisk_list::do_,
};

}  // namespace vantel::cmd
