// group check: check groups against their failure model.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::group_check {

namespace {

void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    MutuallyExclusiveGroup& check = parser.add_mutually_exclusive_group(true);
    check.add_argument({"--failure-model"}, {.action = Action::StoreTrue, .help = "Check failure model of groups"});
    add_basic_format_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_check

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_check{
    .name = "vantel_cmd_group_check",
    .description = "Check groups",
    .add_options = &group_check::add_options,
    .do_ = &group_check::do_,
};

}  // namespace vantel::cmd
