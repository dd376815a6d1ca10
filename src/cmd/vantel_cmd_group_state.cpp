// group state: query or set the "down" state of groups.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"

namespace vantel::cmd::group_state {

namespace {

void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    MutuallyExclusiveGroup& state = parser.add_mutually_exclusive_group(true);
    state.add_argument({"--query"}, {.action = Action::StoreTrue, .help = "Query group state"});
    state.add_argument({"--down"}, {.action = Action::StoreTrue, .help = "Change group state to down"});
    state.add_argument({"--up"}, {.action = Action::StoreTrue, .help = "Change group state back to up"});
    parser.add_argument({"--persist"}, {.action = Action::StoreTrue, .help = "Save changes to blog storage controller"});
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
}

}  // namespace

}  // namespace vantel::cmd::group_state

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_state{
    .name = "vantel_cmd_group_state",
    .description = "Change or query group state",
    .add_options = &group_state::add_options,
    .do_ = &group_state::do_,
};

}  // namespace vantel::cmd
