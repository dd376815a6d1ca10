/*
 * Turns the parsers of the command line into a flat list of CommandModel records. describe_vantel
 * builds the tool's command tree, has describe_tree walk it recursively, and then goes over the
 * list again to add the listing columns, which are kept with the command units and not in the
 * parsers. A parent stands before its children in the list. The records hold their own strings, so
 * they stay valid after the parser tree, a local of describe_vantel, is gone.
 */
#include "tools/docgen/command_model.h"

#include "lib/arg_parser/help.h"
#include "lib/commands/root_parser.h"

namespace vantel::docgen {

namespace {

bool ends_with(const std::string& text, const std::string& tail) {
    // The size test must come first: for a text shorter than the tail the subtraction would wrap
    // around and compare would throw.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Options that open a file while parsing, and path options stored as text
// (--ca-file, --cache-file), complete file names.
bool is_file_option(const Argument& option, const ValueMetaInfo* value) {
    // value is null for an option without a holder; such an option can still count by its name
    // below.
    if (value && (value->type == Conversion::ReadTextFile || value->type == Conversion::WriteBinaryFile)) {
        return true;
    }
    // The name alone is not enough: a plain flag ending in "-file" has no value to complete.
    return option.meta().is_expecting_value && ends_with(option.meta().name, "-file");
}

// An empty list means that the value is not limited to fixed words.
std::vector<std::string> choices_of(const Argument& argument) {
    if (!argument.holder() || !argument.holder()->meta().choices) {
        return {};
    }
    return *argument.holder()->meta().choices;
}

OptionModel describe_option(const Argument& option, const std::string& group) {
    const ValueMetaInfo* value = option.holder() ? &option.holder()->meta() : nullptr;
    return {.names = option.meta().aliases,
            .entry = option_entry(option),
            .help = option.meta().help,
            .group = group,
            .takes_value = option.meta().is_expecting_value,
            .takes_list = option.meta().multivalue,
            .is_file = is_file_option(option, value),
            .choices = choices_of(option)};
}

void describe(const ArgumentParser& parser, std::vector<std::string> path, std::vector<CommandModel>& out) {
    CommandModel model{.path = path, .description = parser.meta().description, .usage = usage_line(parser)};
    for (const auto& group : parser.groups()) {
        for (const std::string& name : group->option_names()) {
            // A name for which the parser finds no option is left out.
            if (const Argument* option = parser.find_option(name)) {
                model.options.push_back(describe_option(*option, group->title()));
            }
        }
    }
    for (const auto& positional : parser.positionals()) {
        model.positionals.push_back(
            {.name = positional->meta().name, .help = positional->meta().help, .choices = choices_of(*positional)});
    }
    const Subparsers* subparsers = parser.subparsers();
    if (subparsers) {
        for (const auto& child : subparsers->parsers()) {
            model.subcommands.push_back({child->name(), child->meta().help});
        }
    }
    // Stored before the recursion, which puts a parent ahead of its children. The model is moved
    // from here on, so the loop below uses path and subparsers, not the model.
    out.push_back(std::move(model));
    if (subparsers) {
        for (const auto& child : subparsers->parsers()) {
            std::vector<std::string> child_path = path;
            child_path.push_back(child->name());
            describe(*child, std::move(child_path), out);
        }
    }
}

}  // namespace

std::string CommandModel::path_text() const {
    std::string text;
    for (const std::string& word : path) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

std::vector<CommandModel> describe_tree(const ArgumentParser& root) {
    std::vector<CommandModel> out;
    describe(root, {}, out);
    return out;
}

std::vector<CommandModel> describe_vantel() {
    ArgumentParser root("vantel", TOOL_DESCRIPTION);
    add_command_tree(root);
    std::vector<CommandModel> tree = describe_tree(root);
    // A unit's key is its command path joined by hyphens.
    for (const CommandUnit* unit : modules()) {
        if (!unit->columns) {
            continue;
        }
        for (CommandModel& command : tree) {
            // The path {"pdisk", "list"} gives the key "pdisk-list".
            std::string key;
            for (const std::string& word : command.path) {
                key += (key.empty() ? "" : "-") + word;
            }
            if (key == unit_key(*unit)) {
                command.columns = *unit->columns;
                // Left empty when the unit names no default columns.
                if (unit->default_columns) {
                    command.default_columns = *unit->default_columns;
                }
            }
        }
    }
    return tree;
}

}  // namespace vantel::docgen
