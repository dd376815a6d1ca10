// device list: one table row per drive the controller knows.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::device_list {

namespace {

void add_options(ArgumentParser& parser) {
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::device_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_device_list{
    .name = "vantel_cmd_device_list",
    .description = "List available storage devices",
    .add_options = &device_list::add_options,
    .do_ = &device_list::do_,
};

}  // namespace vantel::cmd
