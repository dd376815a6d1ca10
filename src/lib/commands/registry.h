#pragma once

// The command tree: units, structure, and the command map built from them.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lib/arg_parser/arg_parser.h"
#include "lib/commands/command.h"

namespace vantel {

// A node of the command structure: a command (no children) or a group.
struct StructureNode {
    std::string word = {};
    bool is_group = false;
    std::vector<StructureNode> children = {};
};

struct CommandMap;
// A handler gets the map it belongs to, so that group dispatchers can chain
// to the entry of the chosen child.
using CommandHandler = std::function<void(const CommandMap&, const ParsedArgs&)>;
struct CommandMap {
    std::map<std::string, CommandHandler> entries;
};

// All command units of the program.
const std::vector<const CommandUnit*>& modules();
// The fixed command tree, in registration order.
const std::vector<StructureNode>& default_structure();

// Key of a unit: its name without the prefix, "_" turned into "-".
std::string unit_key(const CommandUnit& unit);

// Registers one sub-parser per group and command of the structure under the
// given subcommand set (the root's) and returns the map from command keys to
// handlers and from group keys to dispatchers.
CommandMap make_command_map_by_structure(Subparsers& root_subparsers,
                                         const std::vector<const CommandUnit*>& units = modules(),
                                         const std::vector<StructureNode>& structure = default_structure());

}  // namespace vantel
