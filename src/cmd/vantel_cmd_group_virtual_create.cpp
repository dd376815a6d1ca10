// group virtual create: allocate virtual groups backed by a blob depot.

#include "cmd/units.h"
#include "lib/commands/errors.h"

namespace vantel::cmd::group_virtual_create {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--name"}, {.type = Conversion::Text,
                                     .required = true,
                                     .help = "cluster-unique name(s) of newly created virtual groups",
                                     .nargs = "+"});
    MutuallyExclusiveGroup& hive = parser.add_mutually_exclusive_group(true);
    hive.add_argument({"--hive-id"}, {.type = Conversion::Integer, .help = "tablet id of containing hive"});
    hive.add_argument({"--database"}, {.type = Conversion::Text, .help = "database path of containing hive"});
    MutuallyExclusiveGroup& pool = parser.add_mutually_exclusive_group(true);
    pool.add_argument({"--storage-pool-name"}, {.type = Conversion::Text,
                                               .metavar = "POOL_NAME",
                                               .help = "name of the containing storage pool"});
    pool.add_argument({"--storage-pool-id"},
                      {.type = Conversion::Text, .metavar = "BOX:POOL", .help = "id of the cotaining storage pool"});
    parser.add_argument({"--log-channel-sp"}, {.type = Conversion::Text,
                                              .metavar = "POOL_NAME",
                                              .required = true,
                                              .help = "channel 0 specifier"});
    parser.add_argument({"--snapshot-channel-sp"}, {.type = Conversion::Text,
                                                   .metavar = "POOL_NAME",
                                                   .help = "channel 1 specifier (defaults to channel 0)"});
    parser.add_argument({"--data-channel-sp"}, {.type = Conversion::Text,
                                               .metavar = "POOL_NAME[*COUNT]",
                                               .required = true,
                                               .help = "data channel specifier",
                                               .nargs = "+"});
    parser.add_argument({"--wait"}, {.action = Action::StoreTrue, .help = "wait for operation to complete by polling"});
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_virtual_create

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_virtual_create{
    .name = "vantel_cmd_group_virtual_create",
    .description = "Create virtual group backed by RuroRodad",
    .add_options = &group_virtual_create::add_options,
    .do_ = &group_virtual_create::do_,
};

}  // namespace vantel::cmd
