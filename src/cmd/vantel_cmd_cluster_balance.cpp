// cluster balance: move VDisks away from overfull PDisks pass by pass.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::cluster_balance {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--max-replicating-pdisks"},
                        {.type = Conversion::Integer, .help = "Limit number of maximum replicating PDisks in the cluster"});
    parser.add_argument({"--only-from-overpopulated-pdisks"}, {.action = Action::StoreTrue, .help = "Move vdisks out only from pdisks with over expected slot count"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::cluster_balance

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_balance{
    .name = "vantel_cmd_cluster_balance",
    .description = "Move vdisks out from overpopulated pdisks.",
    .add_options = &cluster_balance::add_options,
    .do_ = &cluster_balance::do_,
};

}  // namespace vantel::cmd
