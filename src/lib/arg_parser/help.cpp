/*
 * Builds usage lines, option entries and whole help pages by walking a parser tree up through
 * parent() and down through subparsers(). print_help settles the width of the tree column first,
 * then prints the sections in a fixed order: usage, description, subcommands, ancestor options,
 * own options, free arguments. The same column width caps the option column, so help texts in the
 * later sections never start to the right of the tree's. No state is kept between calls; every
 * string is derived from the parser again, and the output goes through print_with_word_wrapping
 * apart from the blank separator lines.
 */
#include "lib/arg_parser/help.h"

#include <algorithm>
#include <cctype>

#include "lib/arg_parser/wrap.h"

namespace vantel {

namespace {

std::string pad(const std::string& text, std::size_t width) {
    // Measured with text_width rather than size(), because the tree branches are multi-byte
    // characters and counting bytes would pad too little. Text already at or over the width comes
    // back unchanged, with no blank after it.
    const std::size_t length = text_width(text);
    return length >= width ? text : text + std::string(width - length, ' ');
}

std::string upper_name(const std::string& name) {
    std::string result = name;
    for (char& c : result) {
        // "sort-by" becomes "SORT_BY". The cast to unsigned char is needed because toupper is
        // undefined for negative char values.
        c = c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

std::vector<const Argument*> options_of(const ArgumentParser& parser) {
    std::vector<const Argument*> result;
    for (const auto& group : parser.groups()) {
        for (const std::string& name : group->option_names()) {
            // Callers dereference these pointers unchecked, so each name a group lists must
            // resolve through find_option.
            result.push_back(parser.find_option(name));
        }
    }
    return result;
}

// Width of the command-tree column: 20 or the longest entry of the tree.
std::size_t tree_column_width(const ArgumentParser& parser) {
    std::size_t width = 20;
    if (parser.subparsers()) {
        for (const TreeEntry& entry : command_tree_entries(parser)) {
            width = std::max(width, text_width(entry.text));
        }
    }
    return width;
}

// An entry that stands alone on its line, its help text from the next line
// on. The entry is printed as text rather than used as an indent, so that an
// entry wider than the terminal (a long list of choices) wraps instead of
// failing the page; an entry that fits prints the same either way.
void print_alone(const std::string& entry, const std::string& entry_continuation, const std::string& help,
                 const std::string& help_indent, std::ostream& out) {
    print_with_word_wrapping(entry, "", entry_continuation, out);
    print_with_word_wrapping(help, help_indent, help_indent, out);
}

// One option or positional argument beside its help text at column n.
void print_entry(const std::string& entry, const std::string& help, std::size_t n, std::ostream& out) {
    const std::string further(n, ' ');
    // The strict comparison counts the two-blank indent and leaves at least one blank before the
    // help text. With n = 14, an entry 11 wide shares its line with the help, while one 12 wide
    // stands alone.
    if (text_width(entry) + 2 < n) {
        print_with_word_wrapping(help, "  " + pad(entry, n - 2), further, out);
    } else {
        print_alone("  " + entry, "    ", help, further, out);
    }
}

void print_subcommands(const ArgumentParser& parser, std::size_t m, std::ostream& out) {
    out << "\n";
    print_with_word_wrapping("Subcommands:", "", "", out);
    for (const TreeEntry& entry : command_tree_entries(parser)) {
        // Without help text the entry is printed unpadded, so the line has no trailing blanks. An
        // entry as wide as the column stands alone: if the longest is 25, m is 25 and that entry
        // gets its own line, while one of 24 still shares.
        if (entry.help.empty()) {
            print_with_word_wrapping(entry.text, "", "", out);
        } else if (text_width(entry.text) < m) {
            print_with_word_wrapping(entry.help, pad(entry.text, m), pad(entry.prefix, m), out);
        } else {
            print_alone(entry.text, entry.prefix, entry.help, pad(entry.prefix, m), out);
        }
    }
}

void print_ancestor_options(const ArgumentParser& parser, std::ostream& out) {
    std::vector<const ArgumentParser*> chain;
    for (const ArgumentParser* p = parser.parent(); p; p = p->parent()) {
        // Inserting at the front turns the walk from the nearest parent upwards into an order that
        // starts at the root.
        chain.insert(chain.begin(), p);
    }
    out << "\n";
    for (const ArgumentParser* ancestor : chain) {
        if (!has_additional_options(*ancestor)) {
            continue;
        }
        std::string title = options_name(*ancestor);
        title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
        print_with_word_wrapping(title + ":", "", "", out);
        std::string entries;
        for (const Argument* option : options_of(*ancestor)) {
            entries += (entries.empty() ? "" : ", ") + option_entry(*option);
        }
        print_with_word_wrapping(entries, "  ", "    ", out);
        print_with_word_wrapping(
            "To get full description of these options run '" + call_example(*ancestor) + " --help'", "", "    ",
            out);
    }
}

void print_own_options(const ArgumentParser& parser, std::size_t m, std::ostream& out) {
    out << "\n";
    std::size_t longest = 0;
    for (const Argument* option : options_of(parser)) {
        longest = std::max(longest, text_width(option_entry(*option)));
    }
    // With m = 20 and a longest entry of 14 this gives min(20, 16) - 2 = 14; a longest entry of 30
    // gives 18. Since m is at least 20, n is at least 8, so the n - 2 in print_entry cannot wrap
    // around.
    const std::size_t n = std::min(m, std::max<std::size_t>(10, longest + 2)) - 2;
    for (const auto& group : parser.groups()) {
        print_with_word_wrapping(group->title() + ":", "", "", out);
        for (const std::string& name : group->option_names()) {
            const Argument* option = parser.find_option(name);
            print_entry(option_entry(*option), option->meta().help, n, out);
        }
    }
}

void print_free_args(const ArgumentParser& parser, std::size_t m, std::ostream& out) {
    const Subparsers* subparsers = parser.subparsers();
    // A subcommand counts as one required argument on top of the positionals, and its presence
    // also lifts the maximum to "unlimited".
    const std::size_t count = parser.positionals().size() + (subparsers ? 1 : 0);
    out << "\n";
    print_with_word_wrapping("Free args: min: " + std::to_string(count) +
                                 " max: " + (subparsers ? std::string("unlimited") : std::to_string(count)),
                             "", "", out);
    std::size_t longest = 0;
    for (const Argument* option : options_of(parser)) {
        longest = std::max(longest, text_width(option_entry(*option)));
    }
    // Same formula as in print_own_options, based on the options and not on the positionals, so
    // that help texts line up in both sections. Change the two together.
    const std::size_t n = std::min(m, std::max<std::size_t>(10, longest + 2)) - 2;
    for (const auto& positional : parser.positionals()) {
        const ArgumentMetaInfo& meta = positional->meta();
        print_entry(meta.name + " " + (meta.metavar ? *meta.metavar : upper_name(meta.name)), meta.help, n, out);
    }
    if (subparsers) {
        if (!parser.positionals().empty()) {
            out << "\n";
        }
        std::string names;
        for (const std::string& name : subparsers->names()) {
            names += (names.empty() ? "" : ", ") + name;
        }
        print_with_word_wrapping("  <subcommand>  " + names, "", "  ", out);
    }
}

}  // namespace

bool has_additional_options(const ArgumentParser& parser) {
    std::size_t count = 0;
    for (const auto& group : parser.groups()) {
        count += group->option_names().size();
    }
    // The threshold is one because the help option is itself listed in a group; a parser holding
    // nothing else has a count of 1.
    return count > 1;
}

std::string options_name(const ArgumentParser& parser) {
    return parser.parent() ? parser.name() + " options" : std::string("global options");
}

std::string call_example(const ArgumentParser& parser) {
    return parser.parent() ? call_example(*parser.parent()) + " " + parser.name() : parser.name();
}

std::string usage_line(const ArgumentParser& parser, bool with_command, bool with_options) {
    std::string line = parser.name();
    if (parser.parent()) {
        // The parent is asked for its line without a command placeholder, since the actual name
        // follows at that spot. Option placeholders are kept for each level that has additional
        // options.
        line = usage_line(*parser.parent(), false, with_options) + " " + line;
    }
    if (with_options && has_additional_options(parser)) {
        line += " [" + options_name(parser) + " ...]";
    }
    if (with_command && parser.subparsers()) {
        line += parser.parent() ? " <subcommand>" : " <global_command>";
    }
    return line;
}

std::string help_command(const ArgumentParser& parser) {
    return usage_line(parser, false, false) + " --help";
}

std::string option_entry(const Argument& option) {
    const ArgumentMetaInfo& meta = option.meta();
    std::string entry;
    if (meta.aliases.size() > 1) {
        entry = "{";
        for (std::size_t i = 0; i < meta.aliases.size(); ++i) {
            entry += (i ? "|" : "") + meta.aliases[i];
        }
        entry += "}";
    } else {
        // Needs at least one alias: front() on an empty list is undefined.
        entry = meta.aliases.front();
    }
    // An explicit metavar wins, even over the name-based fallback. A flag with neither a metavar
    // nor an expected value shows its aliases alone.
    if (meta.metavar) {
        entry += " " + *meta.metavar;
    } else if (meta.is_expecting_value) {
        entry += " " + upper_name(meta.name);
    }
    return entry;
}

std::vector<TreeEntry> command_tree_entries(const ArgumentParser& parser) {
    std::vector<TreeEntry> entries{{parser.name(), "", parser.meta().help}};
    const Subparsers* subparsers = parser.subparsers();
    if (!subparsers) {
        return entries;
    }
    const auto& children = subparsers->parsers();
    for (std::size_t k = 0; k < children.size(); ++k) {
        const bool last = k + 1 == children.size();
        const std::string first_prefix = last ? "└─ " : "├─ ";
        const std::string other_prefix = last ? "   " : "│  ";
        const std::vector<TreeEntry> sub = command_tree_entries(*children[k]);
        for (std::size_t i = 0; i < sub.size(); ++i) {
            // Each level of recursion puts three more columns in front of the rows below it. The
            // child's own row (i == 0) gets the branch, its descendants the bar or blanks, so "└─
            // cmd" under a last child becomes "   └─ cmd". The prefix never holds a branch,
            // because it leads the wrapped lines of the help text.
            entries.push_back({(i == 0 ? first_prefix : other_prefix) + sub[i].text, other_prefix + sub[i].prefix,
                               sub[i].help});
        }
    }
    return entries;
}

void print_help(const ArgumentParser& parser, std::ostream& out) {
    print_with_word_wrapping("Usage: " + usage_line(parser), "", "", out);
    if (!parser.meta().description.empty()) {
        out << "\n";
        print_with_word_wrapping(parser.meta().description, "", "", out);
    }
    // Computed even without subcommands, where it is 20, because the option and free argument
    // sections take it as their upper bound.
    const std::size_t m = tree_column_width(parser);
    if (parser.subparsers()) {
        print_subcommands(parser, m, out);
    }
    if (parser.parent()) {
        print_ancestor_options(parser, out);
    }
    print_own_options(parser, m, out);
    if (!parser.positionals().empty() || parser.subparsers()) {
        print_free_args(parser, m, out);
    }
    out.flush();
}

}  // namespace vantel
