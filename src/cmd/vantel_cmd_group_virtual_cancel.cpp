// group virtual cancel: stop the creation or decommission of a virtual group.

#include "cmd/units.h"
#include "lib/commands/errors.h"

namespace vantel::cmd::group_virtual_cancel {

namespace {

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--group-id"}, {.type = Conversion::Integer, .required = true, .help = "group id to cancel"});
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_virtual_cancel

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_virtual_cancel{
    .name = "vantel_cmd_group_virtual_cancel",
    .description = "Cancel virtual group creation/decommission",
    .add_options = &group_virtual_cancel::add_options,
    .do_ = &group_virtual_cancel::do_,
};

}  // namespace vantel::cmd
