#pragma once

// A plain description of the command tree, walked once from the parsers the
// tool itself builds; every generated document is written from it.

#include <string>
#include <vector>

#include "lib/arg_parser/arg_parser.h"

namespace vantel::docgen {

struct OptionModel {
    std::vector<std::string> names;  // every name, extra names first, primary last
    std::string entry;               // as on the help page: "--format {pretty,json,tsv,csv}"
    std::string help;
    std::string group;               // title of its option group
    bool takes_value = false;
    bool takes_list = false;         // takes every following value word
    bool is_file = false;            // its value is a path
    std::vector<std::string> choices;
};

struct PositionalModel {
    std::string name;
    std::string help;
    std::vector<std::string> choices;
};

struct SubcommandModel {
    std::string word;
    std::string help;  // one-line help of the tree
};

// One parser of the tree: the root, a group or a command.
struct CommandModel {
    std::vector<std::string> path;  // command words; empty for the root
    std::string description;
    std::string usage;              // usage line as on the help page
    std::vector<OptionModel> options = {};
    std::vector<PositionalModel> positionals = {};
    std::vector<SubcommandModel> subcommands = {};
    // A listing's columns in table order, and those shown by default.
    std::vector<std::string> columns = {};
    std::vector<std::string> default_columns = {};

    std::string path_text() const;  // words joined by blanks
    bool is_command() const { return subcommands.empty(); }
};

// Every parser under the root (the root included), depth first in the order
// of the help tree.
std::vector<CommandModel> describe_tree(const ArgumentParser& root);

// Builds the tool's own root parser (named "vantel") and describes it,
// with the column tables of the listings.
std::vector<CommandModel> describe_vantel();

}  // namespace vantel::docgen
