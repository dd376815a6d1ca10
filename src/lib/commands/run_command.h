#pragma once

#include "lib/arg_parser/parsed_args.h"
#include "lib/commands/registry.h"

namespace vantel {

// Runs the command chosen by global_command. Known error kinds print their
// line (and hint) and end the process with status 1; other failures print
// "Unexpected Error: ", a diagnostic report, and end with status 1.
// ProcessExit from a handler passes through unchanged.
void run_command(const CommandMap& command_map, const ParsedArgs& args);

}  // namespace vantel
