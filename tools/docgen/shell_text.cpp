/*
 * Turns the command model into the quoted words, word lists and value rules that shell completions
 * need. described_options and described_subcommands pair words with the first line of their help,
 * and words_of reduces such pairs to the bare words. value_rules walks the whole tree, while the
 * other list builders look at one command. No state is kept between calls, and results follow the
 * model's order.
 */
#include "tools/docgen/shell_text.h"

#include <algorithm>

namespace vantel::docgen {

std::string sh_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // A backslash is literal inside single quotes, so the string is closed, an escaped quote
        // is added outside it, and the string is reopened.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string fish_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Left bare, a backslash at the end of the text would escape the closing quote.
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

std::string first_line(const std::string& text) {
    // Without a newline, find returns npos and substr takes the whole text.
    return text.substr(0, text.find('\n'));
}

std::string join(const std::vector<std::string>& words, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        text += (i ? separator : "") + words[i];
    }
    return text;
}

bool is_offered(const std::string& name) {
    return name != "-?";
}

std::vector<Described> described_options(const CommandModel& command) {
    std::vector<Described> out;
    for (const OptionModel& option : command.options) {
        for (const std::string& name : option.names) {
            if (is_offered(name)) {
                out.push_back({name, first_line(option.help)});
            }
        }
    }
    return out;
}

std::vector<Described> described_subcommands(const CommandModel& command) {
    std::vector<Described> out;
    for (const SubcommandModel& sub : command.subcommands) {
        out.push_back({sub.word, first_line(sub.help)});
    }
    return out;
}

std::vector<std::string> words_of(const std::vector<Described>& candidates) {
    std::vector<std::string> words;
    for (const Described& candidate : candidates) {
        words.push_back(candidate.word);
    }
    return words;
}

std::vector<std::string> valued_option_names(const CommandModel& command) {
    std::vector<std::string> names;
    for (const OptionModel& option : command.options) {
        if (option.takes_value) {
            // Every spelling goes in, even "-?", because is_offered filters only the candidates,
            // not the names recognised here.
            names.insert(names.end(), option.names.begin(), option.names.end());
        }
    }
    return names;
}

std::vector<std::string> list_option_names(const CommandModel& command) {
    std::vector<std::string> names;
    for (const OptionModel& option : command.options) {
        if (option.takes_value && option.takes_list) {
            names.insert(names.end(), option.names.begin(), option.names.end());
        }
    }
    return names;
}

namespace {

bool has_name(const OptionModel& option, const std::string& name) {
    return std::find(option.names.begin(), option.names.end(), name) != option.names.end();
}

}  // namespace

std::vector<ValueRule> value_rules(const std::vector<CommandModel>& tree) {
    std::vector<ValueRule> rules;
    for (const CommandModel& command : tree) {
        const std::string path = command.path_text();
        for (const OptionModel& option : command.options) {
            if (!option.takes_value) {
                continue;
            }
            // Tested first, so on a command with columns these two options take the column names
            // even if they have choices of their own; without columns they fall through to the
            // general case.
            if (!command.columns.empty() && (has_name(option, "--columns") || has_name(option, "--sort-by"))) {
                rules.push_back({path, option.names, false, command.columns, has_name(option, "--sort-by")});
            } else if (option.is_file || !option.choices.empty()) {
                // An option with neither a file value nor fixed choices gets no rule.
                rules.push_back({path, option.names, option.is_file, option.choices});
            }
        }
        for (std::size_t k = 0; k < command.positionals.size(); ++k) {
            if (!command.positionals[k].choices.empty()) {
                // Positionals without choices are skipped but still counted: if only the second
                // has choices, k is 1 and its key is "2".
                rules.push_back({path, {std::to_string(k + 1)}, false, command.positionals[k].choices});
            }
        }
    }
    return rules;
}

}  // namespace vantel::docgen
