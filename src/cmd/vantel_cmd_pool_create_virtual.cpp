// pool create virtual: define a storage pool for virtual groups.

#include "cmd/units.h"
#include "lib/commands/errors.h"

namespace vantel::cmd::pool_create_virtual {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--box-id"}, {.type = Conversion::Integer, .required = true, .help = "Containing box id"});
    parser.add_argument({"--name"}, {.type = Conversion::Text,
                                     .metavar = "POOL_NAME",
                                     .required = true,
                                     .help = "Virtual group pool name"});
    parser.add_argument({"--kind"}, {.type = Conversion::Text, .help = "Optional pool kind"});
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::pool_create_virtual

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_pool_create_virtual{
    .name = "vantel_cmd_pool_create_virtual",
    .description = "Create pool suitable for virtual groups",
    .add_options = &pool_create_virtual::add_options,
    .do_ = &pool_create_virtual::do_,
};

}  // namespace vantel::cmd
