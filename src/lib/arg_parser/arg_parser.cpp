/*
 * Declares command-line options, positionals and subcommands, and keeps the values given to them.
 * Options and positionals are made in ArgumentParser::declare, which ties each Argument to a
 * ValueHolder found by destination name, so that several arguments can feed one value. An Argument
 * then passes its raw text or its constant to the holder, which checks it and stores it, and
 * published() hands out the result. A parser may put off its own declarations: a pending function
 * runs before the next declaration or option lookup. Errors are printed and end the process with
 * code 1.
 */
#include "lib/arg_parser/arg_parser.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>

#include "lib/arg_parser/conversion.h"
#include "lib/arg_parser/help.h"
#include "lib/arg_parser/wrap.h"

namespace vantel {

namespace {

std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) {
            result += separator;
        }
        result += items[i];
    }
    return result;
}

// "--sort-by" gives "sort-by", "-a" gives "a".
std::string strip_dashes(const std::string& primary) {
    std::string name = primary;
    // The two tests run in turn, so a name with three leading dashes loses all of them, while "-a"
    // matches only the second.
    if (name.rfind("--", 0) == 0) {
        name.erase(0, 2);
    }
    if (name.rfind("-", 0) == 0) {
        name.erase(0, 1);
    }
    return name;
}

// Makes the name under which commands read the value: "vdisk-id" becomes "vdisk_id".
std::string dest_from_name(std::string name) {
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

bool is_help_action(const ArgSettings& settings) {
    return settings.action == Action::PrintHelp;
}

bool has_nargs(const Nargs& nargs) {
    return !std::holds_alternative<std::monostate>(nargs);
}

// "?" means at most one word, so such an argument keeps a single value and is not treated as a
// list.
bool is_optional_nargs(const Nargs& nargs) {
    const auto* text = std::get_if<std::string>(&nargs);
    return text && *text == "?";
}

// Item counts of a list kind from nargs: "+" one or more, N exactly N, any
// other text no limits.
void list_counts(const Nargs& nargs, std::size_t& min_count, std::optional<std::size_t>& max_count) {
    min_count = 0;
    max_count.reset();
    // A number sets both limits, so 3 gives at least 3 and at most 3; a negative number counts as
    // 0.
    if (const auto* count = std::get_if<int>(&nargs)) {
        min_count = static_cast<std::size_t>(*count < 0 ? 0 : *count);
        max_count = min_count;
    } else if (const auto* text = std::get_if<std::string>(&nargs)) {
        if (*text == "+") {
            min_count = 1;
        }
    }
}

}  // namespace

// ---- ValueMetaInfo ----

bool ValueMetaInfo::same_description(const ValueMetaInfo& other) const {
    // Decides whether two arguments may share one holder. Help texts and option names play no
    // part, only what affects the stored value.
    if (is_list != other.is_list || name != other.name || type != other.type || choices != other.choices) {
        return false;
    }
    // Lists are compared by their counts, as their defaults are not stored. Single values compare
    // the default as well, so a StoreTrue and a StoreFalse option cannot share a destination:
    // their defaults are false and true.
    if (is_list) {
        return min_count == other.min_count && max_count == other.max_count;
    }
    return default_ == other.default_ && required == other.required;
}

// ---- ValueHolder ----

ValueHolder::ValueHolder(ValueMetaInfo meta, ArgumentParser* parser)
    : meta_(std::move(meta)), parser_(parser) {
    // The default is placed in `value_` while `given_` stays false, so the first value from the
    // command line may still replace it.
    if (!meta_.is_list) {
        value_ = meta_.default_;
    }
}

// Used for command words, which become known one by one as subparsers are added.
void ValueHolder::add_choice(const std::string& choice) {
    if (!meta_.choices) {
        meta_.choices.emplace();
    }
    meta_.choices->push_back(choice);
}

// Must run before store(): it refuses a second single value or one item too many, and it creates
// the list that store() appends to.
void ValueHolder::check_room(const std::string& new_text) {
    if (!meta_.is_list) {
        // Tests `given_` and not `value_`, because a default also fills `value_` and must not
        // count as an assignment.
        if (given_) {
            print_error_with_usage(*parser_, "Value " + meta_.name + " already assigned by " +
                                                 (value_ ? value_->to_text() : std::string("None")) +
                                                 ", unexpected new value " + new_text);
        }
        return;
    }
    if (!list_) {
        list_.emplace();
    }
    // With a limit of 2 the third item is refused, since the list then already holds 2.
    if (meta_.max_count && list_->size() >= *meta_.max_count) {
        print_error_with_usage(*parser_, "Value " + meta_.name + " already riched max item count");
    }
}

// Expects check_room() to have run for this value; for a list, `list_` would otherwise be unset
// here.
void ValueHolder::store(Value value) {
    if (meta_.is_list) {
        list_->push_back(std::move(value));
    } else {
        value_ = std::move(value);
    }
    given_ = true;
}

// Takes a word from the command line through three checks: room, choices and type. Choices are
// compared with the raw text, before conversion, so they have to be spelled as the user types
// them.
void ValueHolder::apply_raw(const std::string& raw) {
    check_room(raw);
    std::string message;
    if (meta_.choices) {
        bool found = false;
        for (const std::string& choice : *meta_.choices) {
            found = found || choice == raw;
        }
        if (!found) {
            message = "Unexpected value " + raw + " for " + meta_.name +
                      ", it should be one of the next values: " + join(*meta_.choices, ", ");
        }
    }
    // Tried even after a failed choice; if both fail, the conversion message replaces the one
    // about choices.
    std::optional<Value> converted = convert_value(meta_.type, raw);
    if (!converted) {
        message = "Can't convert value " + raw + " to type " + conversion_display_name(meta_.type) + " for " +
                  meta_.name;
    }
    // The dereference of `converted` below relies on this call ending the process.
    if (!message.empty()) {
        print_error_with_usage(*parser_, message);
    }
    store(std::move(*converted));
}

// For constants and flags set by the declaration itself, which need neither conversion nor a check
// against the choices.
void ValueHolder::apply_value(const Value& value) {
    check_room(value.to_text());
    store(value);
}

// A list that never received an item gives the empty state, not an empty list, so readers can tell
// it was not given. A single value gives its default when nothing was assigned.
Attribute ValueHolder::published() const {
    if (meta_.is_list) {
        if (list_) {
            return *list_;
        }
        return std::monostate{};
    }
    if (value_) {
        return *value_;
    }
    return std::monostate{};
}

// ---- Argument ----

Argument::Argument(ArgumentMetaInfo meta, ValueHolder* holder, Action action, std::optional<Value> const_value)
    : meta_(std::move(meta)), holder_(holder), action_(action), const_(std::move(const_value)) {}

bool Argument::is_positional() const {
    // declare() puts the primary name last in the aliases, so the last one tells whether the
    // argument is an option.
    return meta_.aliases.empty() || meta_.aliases.back().rfind("-", 0) != 0;
}

// Needs a holder, which declare() does not create for the help action; that action is served by
// apply_without_value() alone.
void Argument::apply_raw(const std::string& raw) {
    presented_ = true;
    holder_->apply_raw(raw);
}

void Argument::apply_without_value() {
    presented_ = true;
    switch (action_) {
        // Does not touch `holder_`, which is null for this action. The process ends here with code
        // 0, so no later word is looked at.
        case Action::PrintHelp:
            std::cerr.flush();
            print_help(*meta_.parser, std::cout);
            std::cout.flush();
            exit_process(0);
        case Action::StoreTrue:
            holder_->apply_value(Value(true));
            return;
        case Action::StoreFalse:
            holder_->apply_value(Value(false));
            return;
        case Action::StoreConst:
        case Action::Store:
        case Action::Append:
            // nargs "?" without a value word also stores the constant.
            if (const_) {
                holder_->apply_value(*const_);
            } else {
                // A mistake in the declaration and not in the user's input, hence an internal
                // error.
                internal_error({"Option " + meta_.aliases.back() + " has no constant to store"});
            }
            return;
    }
}

// ---- MutuallyExclusiveGroup ----

MutuallyExclusiveGroup::MutuallyExclusiveGroup(bool required, OptionGroup* group, ArgumentParser* parser)
    : required_(required), group_(group), parser_(parser) {}

Argument& MutuallyExclusiveGroup::add_argument(std::vector<std::string> names, ArgSettings settings) {
    // `names` is copied and not moved, because its first entry is still needed on the next line.
    // The group declares the option, so the option also belongs to that group.
    Argument& argument = group_->add_argument(names, std::move(settings));
    option_names_.push_back(names.front());
    return argument;
}

// ---- OptionGroup ----

OptionGroup::OptionGroup(std::string title, std::string description, ArgumentParser* parser)
    : title_(std::move(title)), description_(std::move(description)), parser_(parser) {}

Argument& OptionGroup::add_argument(std::vector<std::string> names, ArgSettings settings) {
    // A positional has to be added through the parser itself, which passes it to declare() without
    // a group.
    if (names.empty() || names.front().rfind("-", 0) != 0) {
        internal_error({"Option group " + title_ + " accepts only options"});
    }
    // The parser owns the argument; the group keeps only the primary name, one entry per option.
    Argument& argument = parser_->declare(this, names, std::move(settings));
    option_names_.push_back(names.front());
    return argument;
}

MutuallyExclusiveGroup& OptionGroup::add_mutually_exclusive_group(bool required) {
    // Held by pointer, so the returned reference stays valid when the vector grows.
    exclusive_groups_.push_back(std::make_unique<MutuallyExclusiveGroup>(required, this, parser_));
    return *exclusive_groups_.back();
}

// ---- Subparsers ----

Subparsers::Subparsers(ValueHolder* holder, ArgumentParser* owner) : holder_(holder), owner_(owner) {}

ArgumentParser& Subparsers::add_parser(const std::string& word, std::vector<std::string> aliases, std::string help,
                                       std::string description) {
    std::vector<std::string> command_names = std::move(aliases);
    // The main word goes last, after its aliases, just as declare() places the primary name.
    command_names.push_back(word);
    parsers_.push_back(std::make_unique<ArgumentParser>(word, std::move(description), owner_, command_names,
                                                        std::move(help)));
    ArgumentParser* parser = parsers_.back().get();
    // Each alias leads to the same parser and is also added to the holder's choices; without that,
    // the holder would refuse the word as unexpected.
    for (const std::string& name : command_names) {
        names_.push_back(name);
        by_name_[name] = parser;
        holder_->add_choice(name);
    }
    return *parser;
}

// Gives null for a word that names no command.
ArgumentParser* Subparsers::find(const std::string& name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

// ---- ArgumentParser ----

ArgumentParser::ArgumentParser(std::optional<std::string> prog, std::string description, ArgumentParser* parent,
                               std::vector<std::string> command_names, std::string help)
    : parent_(parent) {
    // Without a given name, the first word of the process command line is used.
    meta_.name = prog ? *prog : process_program_name();
    meta_.aliases = std::move(command_names);
    meta_.help = std::move(help);
    meta_.description = std::move(description);
    meta_.parser = this;
    // This group has to come first and exist before help is declared: add_argument() and
    // add_mutually_exclusive_group() put their options into `groups_.front()`.
    groups_.push_back(std::make_unique<OptionGroup>("Options", "", this));
    groups_.front()->add_argument({"--help", "-?", "-h"}, {.action = Action::PrintHelp, .help = "Print usage"});
}

ArgumentParser::~ArgumentParser() = default;

// Only one function can wait at a time, so an earlier one runs now and is not lost when the new
// one is stored.
void ArgumentParser::declare_options_later(void (*declare_options)(ArgumentParser& parser)) {
    declare_pending_options();
    pending_options_ = declare_options;
}

// Const because find_option() calls it. With nothing pending it does nothing, which also ends the
// recursion when the pending function adds its options through add_argument().
void ArgumentParser::declare_pending_options() const {
    // Cleared first: the declaration adds its options through this parser.
    if (auto* declare_options = std::exchange(pending_options_, nullptr)) {
        // Parsers are never created const; only the readers are.
        declare_options(const_cast<ArgumentParser&>(*this));
    }
}

Argument& ArgumentParser::add_argument(std::vector<std::string> names, ArgSettings settings) {
    // Options that were put off come before this one, which keeps the order in which they were
    // asked for.
    declare_pending_options();
    if (!names.empty() && names.front().rfind("-", 0) == 0) {
        return groups_.front()->add_argument(std::move(names), std::move(settings));
    }
    return declare(nullptr, std::move(names), std::move(settings));
}

OptionGroup& ArgumentParser::add_argument_group(std::string title, std::string description) {
    declare_pending_options();
    groups_.push_back(std::make_unique<OptionGroup>(std::move(title), std::move(description), this));
    return *groups_.back();
}

MutuallyExclusiveGroup& ArgumentParser::add_mutually_exclusive_group(bool required) {
    declare_pending_options();
    return groups_.front()->add_mutually_exclusive_group(required);
}

// The first call fixes the destination and whether a command is required; later calls return the
// same object and ignore their arguments.
Subparsers& ArgumentParser::add_subparsers(std::string /*help*/, std::string dest, bool required) {
    declare_pending_options();
    if (!subparsers_) {
        ValueMetaInfo meta;
        meta.name = std::move(dest);
        meta.required = required;
        // Present but empty, so every word is refused until add_parser() adds some.
        meta.choices.emplace();
        subparsers_ = std::make_unique<Subparsers>(holder_for(std::move(meta)), this);
    }
    return *subparsers_;
}

// Finds or creates the holder for a destination. Options that share one also share its assigned
// state, so giving two of them on one command line is an error for a single value and appends for
// a list.
ValueHolder* ArgumentParser::holder_for(ValueMetaInfo meta) {
    auto it = holders_.find(meta.name);
    if (it != holders_.end()) {
        if (!it->second->meta().same_description(meta)) {
            internal_error({"Destination " + meta.name + " was described twice with different parameters"});
        }
        return it->second.get();
    }
    // Copied before `meta` is moved away, as it is still needed for the map key.
    std::string dest = meta.name;
    auto holder = std::make_unique<ValueHolder>(std::move(meta), this);
    ValueHolder* raw = holder.get();
    holders_.emplace(dest, std::move(holder));
    // Keeps the order of declaration, which the map lookup does not provide. The map owns the
    // holders; these pointers stay valid because each holder is allocated on its own.
    holder_order_.push_back(raw);
    return raw;
}

// Builds the argument's description, finds its holder and registers it under all its names. The
// returned reference stays valid, since the argument is held by pointer.
Argument& ArgumentParser::declare(OptionGroup* group, std::vector<std::string> names, ArgSettings settings) {
    declare_pending_options();
    if (names.empty()) {
        internal_error({"An argument needs a name"});
    }
    const std::string primary = names.front();
    const bool is_option = primary.rfind("-", 0) == 0;
    (void)group;

    ArgumentMetaInfo meta;
    meta.name = is_option ? strip_dashes(primary) : primary;
    // The primary name goes last: {"--help", "-?", "-h"} becomes {"-?", "-h", "--help"}.
    // is_positional() and the internal error in apply_without_value() rely on this.
    meta.aliases.assign(names.begin() + 1, names.end());
    meta.aliases.push_back(primary);
    meta.help = settings.help;
    meta.parser = this;
    meta.multivalue = has_nargs(settings.nargs);
    meta.is_expecting_value = settings.action == Action::Store || settings.action == Action::Append;
    if (!settings.metavar.empty()) {
        meta.metavar = settings.metavar;
    } else if (!settings.choices.empty()) {
        // The choices "true" and "false" are shown as "{true,false}" unless a metavar was given.
        meta.metavar = "{" + join(settings.choices, ",") + "}";
    }

    ValueHolder* holder = nullptr;
    // Help stores nothing, so its holder stays null.
    if (!is_help_action(settings)) {
        ValueMetaInfo value;
        value.name = settings.dest.empty() ? dest_from_name(meta.name) : settings.dest;
        value.type = settings.type;
        if (!settings.choices.empty()) {
            value.choices = settings.choices;
        }
        value.required = settings.required;
        switch (settings.action) {
            case Action::StoreTrue:
                // Lets a flag that was not given read as false; StoreFalse mirrors this with true.
                value.default_ = Value(false);
                break;
            case Action::StoreFalse:
                value.default_ = Value(true);
                break;
            case Action::StoreConst:
                value.default_ = settings.default_;
                break;
            case Action::Append:
                value.is_list = true;
                list_counts(settings.nargs, value.min_count, value.max_count);
                // Each use of the option adds to the list, so the count from nargs must not cap
                // the total: nargs 1 would otherwise refuse the second use. The minimum is kept.
                value.max_count.reset();
                break;
            case Action::Store:
            case Action::PrintHelp:
                // "?" goes to the other branch as a single value. A list does not take over
                // `settings.default_`.
                if (has_nargs(settings.nargs) && !is_optional_nargs(settings.nargs)) {
                    value.is_list = true;
                    list_counts(settings.nargs, value.min_count, value.max_count);
                } else {
                    value.default_ = settings.default_;
                }
                break;
        }
        holder = holder_for(std::move(value));
    }

    // `meta` is copied, because its aliases are still read below.
    auto argument = std::make_unique<Argument>(meta, holder, settings.action, settings.const_);
    Argument* raw = argument.get();
    if (is_option) {
        for (const std::string& name : meta.aliases) {
            // Catches any spelling already taken, including "--help", "-?" and "-h", which the
            // constructor declares for each parser.
            if (option_map_.count(name)) {
                internal_error({"Option " + name + " was described twice"});
            }
            option_map_[name] = raw;
        }
        options_.push_back(std::move(argument));
    } else {
        positionals_.push_back(std::move(argument));
    }
    return *raw;
}

Argument* ArgumentParser::find_option(const std::string& name) const {
    // Options put off until now must be in the map before the lookup, or they would seem unknown.
    declare_pending_options();
    auto it = option_map_.find(name);
    return it == option_map_.end() ? nullptr : it->second;
}

ParsedArgs ArgumentParser::parse_args() {
    return parse_args(process_arguments());
}

// ---- process-level helpers ----

namespace {

// Each word in this file ends with a zero byte, so an empty argument is kept as an empty word. If
// the file cannot be read, the result is empty.
std::vector<std::string> read_process_command_line() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::string current;
    for (char c : data) {
        if (c == '\0') {
            words.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // Keeps a last word that has no zero byte after it.
    if (!current.empty()) {
        words.push_back(current);
    }
    return words;
}

}  // namespace

std::string process_program_name() {
    std::vector<std::string> words = read_process_command_line();
    return words.empty() ? std::string("vantel") : words.front();
}

std::vector<std::string> process_arguments() {
    std::vector<std::string> words = read_process_command_line();
    // The first word is the program itself. With no words there is nothing to drop, and erasing
    // from an empty vector would be undefined.
    if (!words.empty()) {
        words.erase(words.begin());
    }
    return words;
}

// Flushes standard output first, so that what was already printed appears before the error when
// both go to the same place.
void halt(const std::vector<std::string>& words) {
    std::cout.flush();
    std::cerr << join(words, " ") << "\n";
    std::cerr.flush();
    exit_process(1);
}

// Reports a contradiction in the declarations themselves, such as an option name used twice, as
// opposed to a wrong command line.
void internal_error(const std::vector<std::string>& words) {
    std::vector<std::string> all{"INTERNAL ERROR:"};
    all.insert(all.end(), words.begin(), words.end());
    halt(all);
}

// For wrong input from the user. Usage and message go to standard error and the hint to standard
// output, so each stream is flushed before the other is written, to keep the order on a terminal.
void print_error_with_usage(const ArgumentParser& parser, const std::string& message) {
    std::cout.flush();
    print_with_word_wrapping(usage_line(parser), "", "", std::cerr);
    std::cerr << message << "\n";
    std::cerr.flush();
    std::cout << "To see more info run '" << help_command(parser) << "'\n";
    std::cout.flush();
    exit_process(1);
}

}  // namespace vantel
