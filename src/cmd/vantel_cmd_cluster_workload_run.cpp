// cluster workload run: an endless maintenance workload within the failure model of every group.

#include "cmd/units.h"
#include "lib/commands/errors.h"

namespace vantel::cmd::cluster_workload_run {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--disable-wipes"}, {.action = Action::StoreTrue, .help = "Disable VDisk wipes"});
    parser.add_argument({"--disable-readonly"}, {.action = Action::StoreTrue, .help = "Disable VDisk SetVDiskReadOnly requests"});
    parser.add_argument({"--disable-evicts"}, {.action = Action::StoreTrue, .help = "Disable VDisk evicts"});
    parser.add_argument({"--disable-restarts"}, {.action = Action::StoreTrue, .help = "Disable node restarts"});
    parser.add_argument({"--enable-pdisk-encryption-keys-changes"}, {.action = Action::StoreTrue, .help = "Enable changes of PDisk encryption keys"});
    parser.add_argument({"--enable-kill-tablets"}, {.action = Action::StoreTrue, .help = "Enable tablet killer"});
    parser.add_argument({"--enable-kill-blob-depot"}, {.action = Action::StoreTrue, .help = "Enable RuroRodad killer"});
    parser.add_argument({"--kill-signal"},
                        {.type = Conversion::Text, .default_ = "KILL", .help = "Kill signal to send to restart node"});
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::cluster_workload_run

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_workload_run{
    .name = "vantel_cmd_cluster_workload_run",
    .description = "Create workload to stress failure model",
    .add_options = &cluster_workload_run::add_options,
    .do_ = &cluster_workload_run::do_,
};

}  // namespace vantel::cmd
