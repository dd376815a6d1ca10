// group decommit: hand physical groups over to a blob depot.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::group_decommit {

namespace {

void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    MutuallyExclusiveGroup& hive = parser.add_mutually_exclusive_group(true);
    hive.add_argument({"--hive-id"}, {.type = Conversion::Integer, .help = "tablet id of containing hive"});
    hive.add_argument({"--database"}, {.type = Conversion::Text, .help = "database path of containing hive"});
    parser.add_argument({"--log-channel-sp"},
                        {.type = Conversion::Text, .metavar = "POOL_NAME", .help = "channel 0 specifier"});
    parser.add_argument({"--snapshot-channel-sp"}, {.type = Conversion::Text,
                                                   .metavar = "POOL_NAME",
                                                   .help = "channel 1 specifier (defaults to channel 0)"});
    parser.add_argument({"--data-channel-sp"}, {.type = Conversion::Text,
                                               .metavar = "POOL_NAME[*COUNT]",
                                               .help = "data channel specifier",
                                               .nargs = "*"});
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_decommit

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_decommit{
    .name = "vantel_cmd_group_decommit",
    .description = "Decommit physical group",
    .add_options = &group_decommit::add_options,
    .do_ = &group_decommit::do_,
};

}  // namespace vantel::cmd
