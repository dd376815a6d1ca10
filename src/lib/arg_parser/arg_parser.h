#pragma once

// The tool's own command-line parser: a tree of parsers mirroring the command
// tree, options declared with add_argument, one ParsedArgs record as result.
// Argument errors and --help end the process (through ProcessExit) during
// parse_args, so a handler only ever sees a complete, checked result.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/arg_parser/parsed_args.h"
#include "lib/arg_parser/process_exit.h"
#include "lib/arg_parser/value.h"

namespace vantel {

class ArgumentParser;
class OptionGroup;
class MutuallyExclusiveGroup;
class Subparsers;

// Conversion applied to each raw text of a value.
enum class Conversion {
    None,             // the raw text is stored
    Text,             // the raw text is stored
    Integer,          // decimal whole number, optional sign, blanks around, single "_" between digits
    ReadTextFile,     // the path is opened for reading when parsed
    WriteBinaryFile,  // a new file beside the path is created when parsed and replaces the path at
                      // FileArg::finish(); "-" is standard output
};

// Name of a conversion in the "Can't convert value" message.
std::string conversion_display_name(Conversion type);

enum class Action {
    Store,       // one value (or a list when nargs is given and is not "?")
    Append,      // a list, one item per occurrence
    StoreTrue,   // flag, false when absent
    StoreFalse,  // flag, true when absent
    StoreConst,  // stores const_; default_ when absent
    PrintHelp,   // prints the help page of the parser in scope, status 0
};

// nargs: absent; an item count N; "+" (at least one); "?" (one value, const_
// when no value word follows); anything else means any number of items.
using Nargs = std::variant<std::monostate, int, std::string>;

// Settings of add_argument. Use designated initializers, e.g.
//   parser.add_argument({"--grpc-port"}, {.type = Conversion::Integer,
//                        .default_ = 2135, .metavar = "PORT", .help = "..."});
// An empty metavar, choices list or dest means "not set".
struct ArgSettings {
    Conversion type = Conversion::None;
    Action action = Action::Store;
    std::optional<Value> default_ = {};
    std::string metavar = {};
    bool required = false;
    std::string help = {};
    std::vector<std::string> choices = {};
    Nargs nargs = {};
    std::optional<Value> const_ = {};
    std::string dest = {};
};

// Static description of an option, a positional argument or a parser.
struct ArgumentMetaInfo {
    std::string name;                  // option: primary name without dashes; parser: command word
    std::vector<std::string> aliases;  // option: extra names first, primary last; parser: command names
    std::string help;
    std::string description;
    std::optional<std::string> metavar;
    bool multivalue = false;          // takes all following value words
    bool is_expecting_value = false;  // takes a value word
    ArgumentParser* parser = nullptr;
};

// What may be stored under a dest.
struct ValueMetaInfo {
    std::string name;  // the dest
    Conversion type = Conversion::None;
    std::optional<std::vector<std::string>> choices;
    bool is_list = false;
    std::optional<Value> default_;  // single values only
    bool required = false;
    std::size_t min_count = 0;               // lists only
    std::optional<std::size_t> max_count;    // lists only; absent is unlimited

    // Same kind, dest, conversion and choices, plus default and required
    // (single) or min and max count (list).
    bool same_description(const ValueMetaInfo& other) const;
};

// The value of one dest inside one parser; shared by all its options.
class ValueHolder {
public:
    ValueHolder(ValueMetaInfo meta, ArgumentParser* parser);
    ValueHolder(const ValueHolder&) = delete;
    ValueHolder& operator=(const ValueHolder&) = delete;

    const ValueMetaInfo& meta() const { return meta_; }
    ArgumentParser& parser() const { return *parser_; }
    bool given() const { return given_; }
    std::size_t count() const { return list_ ? list_->size() : 0; }

    // Validates, converts and stores one raw text; an invalid one is
    // reported as an argument error of the declaring parser.
    void apply_raw(const std::string& raw);
    // Stores a ready value (flags and constants).
    void apply_value(const Value& value);
    // Admits one more raw text (command words of a subcommand set).
    void add_choice(const std::string& choice);

    Attribute published() const;

private:
    void check_room(const std::string& new_text);
    void store(Value value);

    ValueMetaInfo meta_;
    ArgumentParser* parser_;
    std::optional<Value> value_;
    std::optional<ValueList> list_;
    bool given_ = false;
};

// One option or positional argument.
class Argument {
public:
    Argument(ArgumentMetaInfo meta, ValueHolder* holder, Action action, std::optional<Value> const_value);
    Argument(const Argument&) = delete;
    Argument& operator=(const Argument&) = delete;

    const ArgumentMetaInfo& meta() const { return meta_; }
    ValueHolder* holder() const { return holder_; }  // null for the help option
    Action action() const { return action_; }
    bool presented() const { return presented_; }
    bool is_positional() const;

    // Runs the action with a raw value word (value-taking options).
    void apply_raw(const std::string& raw);
    // Runs the action of an option that takes no value word; for nargs "?"
    // stores the constant.
    void apply_without_value();

private:
    ArgumentMetaInfo meta_;
    ValueHolder* holder_;
    Action action_;
    std::optional<Value> const_;
    bool presented_ = false;
};

class MutuallyExclusiveGroup {
public:
    MutuallyExclusiveGroup(bool required, OptionGroup* group, ArgumentParser* parser);
    MutuallyExclusiveGroup(const MutuallyExclusiveGroup&) = delete;
    MutuallyExclusiveGroup& operator=(const MutuallyExclusiveGroup&) = delete;

    Argument& add_argument(std::vector<std::string> names, ArgSettings settings = {});

    const std::vector<std::string>& option_names() const { return option_names_; }
    bool required() const { return required_; }
    OptionGroup& group() const { return *group_; }
    ArgumentParser& parser() const { return *parser_; }

private:
    std::vector<std::string> option_names_;  // primary names with dashes
    bool required_;
    OptionGroup* group_;
    ArgumentParser* parser_;
};

class OptionGroup {
public:
    OptionGroup(std::string title, std::string description, ArgumentParser* parser);
    OptionGroup(const OptionGroup&) = delete;
    OptionGroup& operator=(const OptionGroup&) = delete;

    Argument& add_argument(std::vector<std::string> names, ArgSettings settings = {});
    MutuallyExclusiveGroup& add_mutually_exclusive_group(bool required = false);

    const std::string& title() const { return title_; }
    const std::string& description() const { return description_; }
    const std::vector<std::string>& option_names() const { return option_names_; }
    const std::vector<std::unique_ptr<MutuallyExclusiveGroup>>& exclusive_groups() const { return exclusive_groups_; }
    ArgumentParser& parser() const { return *parser_; }

private:
    std::string title_;
    std::string description_;
    std::vector<std::string> option_names_;  // primary names with dashes, in order added
    std::vector<std::unique_ptr<MutuallyExclusiveGroup>> exclusive_groups_;
    ArgumentParser* parser_;
};

// The command words accepted at one level.
class Subparsers {
public:
    Subparsers(ValueHolder* holder, ArgumentParser* owner);
    Subparsers(const Subparsers&) = delete;
    Subparsers& operator=(const Subparsers&) = delete;

    // Creates a child parser whose command names are the aliases followed by
    // the word.
    ArgumentParser& add_parser(const std::string& word, std::vector<std::string> aliases = {},
                               std::string help = {}, std::string description = {});

    ValueHolder& holder() const { return *holder_; }
    ArgumentParser& owner() const { return *owner_; }
    const std::vector<std::unique_ptr<ArgumentParser>>& parsers() const { return parsers_; }
    const std::vector<std::string>& names() const { return names_; }
    ArgumentParser* find(const std::string& name) const;

private:
    ValueHolder* holder_;
    ArgumentParser* owner_;
    std::vector<std::unique_ptr<ArgumentParser>> parsers_;
    std::vector<std::string> names_;
    std::map<std::string, ArgumentParser*> by_name_;
};

class ArgumentParser {
public:
    // Without a program name the name is the first word of the process's
    // command line as typed.
    explicit ArgumentParser(std::optional<std::string> prog = std::nullopt, std::string description = {},
                            ArgumentParser* parent = nullptr, std::vector<std::string> command_names = {},
                            std::string help = {});
    ArgumentParser(const ArgumentParser&) = delete;
    ArgumentParser& operator=(const ArgumentParser&) = delete;
    ~ArgumentParser();

    // names[0] is the primary name; a name starting with "-" declares an
    // option of the group "Options", any other a positional argument.
    Argument& add_argument(std::vector<std::string> names, ArgSettings settings = {});
    OptionGroup& add_argument_group(std::string title = "Options", std::string description = {});
    MutuallyExclusiveGroup& add_mutually_exclusive_group(bool required = false);
    // A second call returns the existing set.
    Subparsers& add_subparsers(std::string help = {}, std::string dest = {}, bool required = false);

    // Leaves this parser's options to `declare_options`, called once when
    // something first reads or adds options here (parsing into this parser,
    // its help page, the documentation). A run then declares the options of
    // the one command it runs, not those of the whole tree.
    void declare_options_later(void (*declare_options)(ArgumentParser& parser));

    // Parses the words (without the program name). Ends the process through
    // ProcessExit on --help (status 0) and on any argument error (status 1).
    ParsedArgs parse_args(const std::vector<std::string>& words);
    // Parses the process's command-line words after the program name.
    ParsedArgs parse_args();

    const ArgumentMetaInfo& meta() const { return meta_; }
    const std::string& name() const { return meta_.name; }
    ArgumentParser* parent() const { return parent_; }
    const std::vector<std::unique_ptr<OptionGroup>>& groups() const {
        declare_pending_options();
        return groups_;
    }
    const std::vector<std::unique_ptr<Argument>>& positionals() const {
        declare_pending_options();
        return positionals_;
    }
    Subparsers* subparsers() const { return subparsers_.get(); }
    // Option by a name with dashes ("--sort-by", "-a"), or null.
    Argument* find_option(const std::string& name) const;
    const std::vector<ValueHolder*>& holders_in_order() const {
        declare_pending_options();
        return holder_order_;
    }

    // Internal registration step shared by OptionGroup and the parser.
    Argument& declare(OptionGroup* group, std::vector<std::string> names, ArgSettings settings);

private:
    ValueHolder* holder_for(ValueMetaInfo meta);
    // Runs the declaration left by declare_options_later, if any. Reading
    // the options completes them, so the readers may stay const.
    void declare_pending_options() const;

    ArgumentMetaInfo meta_;
    ArgumentParser* parent_;
    std::map<std::string, std::unique_ptr<ValueHolder>> holders_;
    std::vector<ValueHolder*> holder_order_;
    std::vector<std::unique_ptr<OptionGroup>> groups_;
    std::vector<std::unique_ptr<Argument>> options_;
    std::map<std::string, Argument*> option_map_;
    std::vector<std::unique_ptr<Argument>> positionals_;
    std::unique_ptr<Subparsers> subparsers_;
    mutable void (*pending_options_)(ArgumentParser& parser) = nullptr;
};

// Prints the words, separated by blanks, as one line on standard error and
// ends the process with status 1.
[[noreturn]] void halt(const std::vector<std::string>& words);
// The same with the first word "INTERNAL ERROR:".
[[noreturn]] void internal_error(const std::vector<std::string>& words);

// Reports an argument error of the given parser: usage line and message on
// standard error, the help hint on standard output, status 1.
[[noreturn]] void print_error_with_usage(const ArgumentParser& parser, const std::string& message);

// The first word of the process's command line as typed.
std::string process_program_name();
// The process's command-line words after the program name.
std::vector<std::string> process_arguments();

}  // namespace vantel
