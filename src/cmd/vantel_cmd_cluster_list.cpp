// cluster list: counts of hosts, nodes, pools, groups, VDisks, boxes and PDisks.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::cluster_list {

namespace {

void add_options(ArgumentParser& parser) {
    table::TableOutput({}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::cluster_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_list{
    .name = "vantel_cmd_cluster_list",
    .description = "List cluster",
    .add_options = &cluster_list::add_options,
    .do_ = &cluster_list::do_,
};

}  // namespace vantel::cmd
