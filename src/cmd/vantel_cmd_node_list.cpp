// node list: one table row per node.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::node_list {

namespace {

void add_options(ArgumentParser& parser) {
    table::TableOutput({}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::node_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_node_list{
    .name = "vantel_cmd_node_list",
    .description = "List nodes",
    .add_options = &node_list::add_options,
    .do_ = &node_list::do_,
};

}  // namespace vantel::cmd
