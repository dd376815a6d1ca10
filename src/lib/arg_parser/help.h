#pragma once

// Help pages and usage lines, built from the parser tree.

#include <iostream>
#include <string>
#include <vector>

#include "lib/arg_parser/arg_parser.h"

namespace vantel {

// Usage line, e.g. "vantel [global options ...] pdisk list [list options ...]".
std::string usage_line(const ArgumentParser& parser, bool with_command = true, bool with_options = true);
// Usage line without placeholders followed by " --help".
std::string help_command(const ArgumentParser& parser);
// "vantel pdisk list": the parent's call example, a blank and the name.
std::string call_example(const ArgumentParser& parser);
// "global options" for the root, else the command word and " options".
std::string options_name(const ArgumentParser& parser);
// True when the parser has options besides the help option.
bool has_additional_options(const ArgumentParser& parser);
// "{-?|-h|--help}", "--sort-by SORT_BY", "--format {pretty,json,tsv,csv}".
std::string option_entry(const Argument& option);

// One line of the command tree: entry text, continuation prefix, help text.
struct TreeEntry {
    std::string text;
    std::string prefix;
    std::string help;
};
std::vector<TreeEntry> command_tree_entries(const ArgumentParser& parser);

// Prints the help page of the parser to the stream.
void print_help(const ArgumentParser& parser, std::ostream& out = std::cout);

}  // namespace vantel
