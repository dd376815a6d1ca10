#pragma once

#include <string>
#include <string_view>

#include "lib/arg_parser/parsed_args.h"
#include "lib/commands/registry.h"

namespace vantel {

// Runs the command chosen by global_command. Known error kinds print their
// line (and hint) and end the process with status 1; other failures print
// "Unexpected Error: ", a diagnostic report, and end with status 1.
// ProcessExit from a handler passes through unchanged.
void run_command(const CommandMap& command_map, const ParsedArgs& args);

// The diagnostic report's short forms. plain_name: the bare name of a
// function signature or a type ("get_vslots_by_vdisk_ids", "GeneralError"),
// without scopes, template arguments, return type or parameters.
// repository_path: a source path from "src/" on when it is absolute.
std::string plain_name(std::string_view name);
std::string repository_path(std::string_view path);

}  // namespace vantel
