#pragma once

// Quoting and word lists shared by the completion writers.

#include <string>
#include <vector>

#include "tools/docgen/command_model.h"

namespace vantel::docgen {

// Single-quoted word for bash and zsh: 'it'\''s'.
std::string sh_quote(const std::string& text);
// Single-quoted word for fish, where \ and ' are escaped inside quotes.
std::string fish_quote(const std::string& text);

// The first line of a help text, for one-line descriptions.
std::string first_line(const std::string& text);

std::string join(const std::vector<std::string>& words, const std::string& separator = " ");

// Whether an option name is offered as a candidate: "-?" would be a glob
// pattern in the shells' word lists; -h and --help are offered instead.
bool is_offered(const std::string& name);

// A candidate with its one-line description.
struct Described {
    std::string word;
    std::string help;
};
// The option names offered as candidates, each with its option's help.
std::vector<Described> described_options(const CommandModel& command);
// The subcommand words with their help lines.
std::vector<Described> described_subcommands(const CommandModel& command);
std::vector<std::string> words_of(const std::vector<Described>& candidates);

// Names of the options that take a value word.
std::vector<std::string> valued_option_names(const CommandModel& command);
// Names of the options that take every following value word.
std::vector<std::string> list_option_names(const CommandModel& command);

// What the value of an option (or of a positional argument, keyed by its
// number from 1) at a command path completes to: a path, or fixed words.
// A listing's --columns and --sort-by complete its column names, --sort-by
// also after each comma.
struct ValueRule {
    std::string path;
    std::vector<std::string> keys;  // every name of the option, or the number
    bool files = false;
    std::vector<std::string> words;
    bool commas = false;            // a list of words joined by commas
};
std::vector<ValueRule> value_rules(const std::vector<CommandModel>& tree);

}  // namespace vantel::docgen
