// cluster get: the controller's cluster-wide settings as a table.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::cluster_get {

namespace {

void add_options(ArgumentParser& parser) {
    table::TableOutput({}).add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::cluster_get

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_get{
    .name = "vantel_cmd_cluster_get",
    .description = "Get cluster wide settings",
    .add_options = &cluster_get::add_options,
    .do_ = &cluster_get::do_,
};

}  // namespace vantel::cmd
