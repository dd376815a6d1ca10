#pragma once

// Shell completion scripts for bash, zsh and fish, written from the command
// tree. Each script carries the tree as a table (per command path: the
// subcommand words, the option names, which options take a value, the value
// choices and which values are paths) and walks the words typed so far the
// way the tool's parser does: options before a command word belong to the
// level they were typed on, a command word descends one level.

#include <string>
#include <vector>

#include "tools/docgen/command_model.h"
#include "tools/docgen/sim_options.h"

namespace vantel::docgen {

std::string bash_completion(const std::vector<CommandModel>& tree);
std::string zsh_completion(const std::vector<CommandModel>& tree);
std::string fish_completion(const std::vector<CommandModel>& tree);

// vantel-sim's options, from its --help text.
std::string sim_bash_completion(const std::vector<SimOption>& options);
std::string sim_zsh_completion(const std::vector<SimOption>& options);
std::string sim_fish_completion(const std::vector<SimOption>& options);

}  // namespace vantel::docgen
