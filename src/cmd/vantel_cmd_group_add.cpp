// group add: grow a storage pool by a number of groups.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_add {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--pool-name"}, {.type = Conversion::Text, .required = true, .help = "Storage pool to add to"});
    parser.add_argument({"--groups"}, {.type = Conversion::Integer, .required = true, .help = "Number of groups to add"});
    table::TableOutput({}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_add

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_add{
    .name = "vantel_cmd_group_add",
    .description = "Add groups to the pool",
    .add_options = &group_add::add_options,
    .do_ = &group_add::do_,
};

}  // namespace vantel::cmd
