/*
 * Assembles the root parser; the dest "global_command" must match the name that run_command reads.
 */
#include "lib/commands/root_parser.h"

#include "lib/common/host_access_options.h"

namespace vantel {

CommandMap add_command_tree(ArgumentParser& root) {
    add_host_access_options(root);
    add_dry_run_option(root);
    Subparsers& commands = root.add_subparsers("", "global_command", true);
    return make_command_map_by_structure(commands);
}

}  // namespace vantel
