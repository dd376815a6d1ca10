#pragma once

// The root of the command line: global options and the whole command tree.
// The tool and its documentation generators build it the same way, so help
// pages, completion and man pages cannot disagree.

#include "lib/arg_parser/arg_parser.h"
#include "lib/commands/registry.h"

namespace vantel {

inline constexpr const char* TOOL_DESCRIPTION = "Pelk Distributed Storage Administration Tool";

// Adds the host access options, --dry-run and the command tree to the root
// parser; returns the command map.
CommandMap add_command_tree(ArgumentParser& root);

}  // namespace vantel
