// The parse of a parser tree: options, flag clusters, free words and command
// words, then publishing and checks from the innermost parser outwards.

#include "lib/arg_parser/arg_parser.h"

namespace vantel {

namespace {

// A comma goes before each name but the first, so {"-a", "-b"} gives "-a,-b" and an empty list
// gives an empty text.
std::string join_names(const std::vector<std::string>& names) {
    std::string result;
    for (std::size_t i = 0; i < names.size(); ++i) {
        result += (i ? "," : "") + names[i];
    }
    return result;
}

// Length in bytes of the UTF-8 character that starts with this byte.
std::size_t utf8_length(unsigned char lead) {
    // The bounds are tested from the highest down because a lead of 0xF0 also passes the lower
    // ones. Anything below 0xC0, a continuation byte included, counts as one byte, so a caller
    // stepping by this length moves forward.
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// An empty word does not count as dashed, so run() treats it as a free word.
bool starts_with_dash(const std::string& word) {
    return !word.empty() && word.front() == '-';
}

// Parses the words for one parser of the tree. A command word starts a nested Parser over the same
// words and the same result, which takes all the remaining words before the outer one publishes.
class Parser {
public:
    Parser(const std::vector<std::string>& words, std::size_t position, ArgumentParser& scope, ParsedArgs& result)
        : words_(words), position_(position), scope_(scope), result_(result) {
        // One free word per positional, plus one for the command word: two positionals with
        // subparsers allow three.
        free_limit_ = scope.positionals().size() + (scope.subparsers() ? 1 : 0);
    }

    // Each handler moves position_ itself, past the word and any value words it takes. The nested
    // parse publishes before this one, so when both use the same dest, the outer parser's value is
    // the one that stays.
    void run() {
        while (position_ < words_.size()) {
            const std::string& word = words_[position_];
            // This test has to come before the single-dash one, which "--name" would also pass. A
            // bare "--" gets no special meaning and is looked up as an option name.
            if (word.rfind("--", 0) == 0) {
                long_option(word);
            } else if (starts_with_dash(word)) {
                short_options(word);
            } else if (free_word(word)) {
                break;
            }
        }
        publish_and_check();
    }

private:
    void long_option(const std::string& word) {
        // Only the first "=" splits the word: "--a=b=c" gives the name "--a" and the value "b=c".
        // Without "=", substr takes the whole word.
        const std::size_t eq = word.find('=');
        const std::string name = word.substr(0, eq);
        Argument* option = scope_.find_option(name);
        if (!option) {
            print_error_with_usage(scope_, "Unknown options " + name);
        }
        if (eq != std::string::npos) {
            const std::string value = word.substr(eq + 1);
            if (!option->meta().is_expecting_value) {
                print_error_with_usage(scope_, "Unexpected value " + value + " for option " + name);
            }
            ++position_;
            // The attached text is applied even when it is empty or starts with a dash, and a
            // multivalue option takes no further words after it.
            option->apply_raw(value);
            return;
        }
        ++position_;
        take_value_words(*option, name);
    }

    void short_options(const std::string& word) {
        ++position_;  // the word is consumed once, however many flags it holds
        if (word.size() == 1) {
            // A lone "-" names no option.
            print_error_with_usage(scope_, "Unknown options -");
        }
        // Walks the cluster one character at a time. With -v a flag and -o expecting a value,
        // "-vofile" applies -v and then gives "file" to -o.
        std::size_t i = 1;
        while (i < word.size()) {
            // The clamp keeps i within the word when its last character is cut short.
            const std::size_t length = std::min(utf8_length(static_cast<unsigned char>(word[i])), word.size() - i);
            const std::string name = "-" + word.substr(i, length);
            i += length;
            Argument* option = scope_.find_option(name);
            if (!option) {
                print_error_with_usage(scope_, "Unknown options " + name);
            }
            if (!option->meta().is_expecting_value) {
                option->apply_without_value();
                continue;
            }
            // The rest of the word is the value, so no later character is read as a flag. Only
            // when nothing is left do the following words supply it.
            if (i < word.size()) {
                option->apply_raw(word.substr(i));
            } else {
                take_value_words(*option, name);
            }
            return;
        }
    }

    // The value words of an option given without "=".
    void take_value_words(Argument& option, const std::string& name) {
        // Needed for long flags; short_options() handles its flags before it calls this method.
        if (!option.meta().is_expecting_value) {
            option.apply_without_value();
            return;
        }
        // A multivalue option whose holder is not a list may end the command line without a value.
        // The line relies on every option that expects a value having a holder.
        const bool optional_value = !option.holder()->meta().is_list && option.meta().multivalue;
        if (position_ >= words_.size()) {
            if (optional_value) {
                option.apply_without_value();
                return;
            }
            print_error_with_usage(scope_, "Option " + name + " expects a value, but the command line ended");
        }
        // Takes words up to the next dashed one, each applied separately. It does not stop for
        // positionals or a command word, so those need a dashed word in between.
        if (option.meta().multivalue) {
            while (position_ < words_.size() && !starts_with_dash(words_[position_])) {
                option.apply_raw(words_[position_]);
                ++position_;
            }
            return;
        }
        // A single value is taken whatever it looks like: "-n -5" gives "-5" to -n.
        option.apply_raw(words_[position_]);
        ++position_;
    }

    // Returns true when the word was a command word, which ends this parse.
    bool free_word(const std::string& word) {
        // Past this check, either a positional is still open or the parser has subparsers, which
        // is what makes the dereference of subparsers() below valid.
        if (free_count_ == free_limit_) {
            print_error_with_usage(scope_, "Unexpected free arg " + word);
        }
        // Moved before the nested Parser is built, so that it starts at the word after the command
        // word.
        ++position_;
        if (next_positional_ < scope_.positionals().size()) {
            scope_.positionals()[next_positional_++]->apply_raw(word);
            ++free_count_;
            return false;
        }
        Subparsers& subparsers = *scope_.subparsers();
        // The word is applied to the holder before find() is dereferenced, which relies on the
        // word naming an existing subparser by then.
        subparsers.holder().apply_raw(word);
        ++free_count_;
        Parser child(words_, position_, *subparsers.find(word), result_);
        child.run();
        position_ = words_.size();
        return true;
    }

    void publish_and_check() {
        // Holders without a given value are published too, so contains() is true for every dest of
        // a parser that ran.
        for (ValueHolder* holder : scope_.holders_in_order()) {
            result_.set(holder->meta().name, holder->published());
        }
        for (const auto& group : scope_.groups()) {
            for (const std::string& name : group->option_names()) {
                const ValueHolder* holder = scope_.find_option(name)->holder();
                // Options without a holder store no value, so there is nothing to require or
                // count.
                if (!holder) {
                    continue;
                }
                const ValueMetaInfo& meta = holder->meta();
                if (meta.required && !holder->given()) {
                    print_error_with_usage(holder->parser(), "Value " + meta.name + " is required");
                }
                // The minimum binds only a list that was given; an optional list left out passes.
                if (meta.is_list && holder->given() && holder->count() < meta.min_count) {
                    print_error_with_usage(holder->parser(), "Value " + meta.name + " is expected minimum " +
                                                                 std::to_string(meta.min_count) +
                                                                 " items, but gotten only " +
                                                                 std::to_string(holder->count()));
                }
            }
            // Counts the presented options, not their values: none fails only a required group,
            // one passes, two or more fail. The message names them in the group's order, not that
            // of the command line.
            for (const auto& exclusive : group->exclusive_groups()) {
                std::vector<std::string> presented;
                for (const std::string& name : exclusive->option_names()) {
                    if (scope_.find_option(name)->presented()) {
                        presented.push_back(name);
                    }
                }
                if (exclusive->required() && presented.empty()) {
                    print_error_with_usage(exclusive->parser(), "Expected one of the next options: " +
                                                                    join_names(exclusive->option_names()));
                }
                if (presented.size() > 1) {
                    print_error_with_usage(exclusive->parser(),
                                           "Presented mutually exclusive options: " + join_names(presented));
                }
            }
        }
        // A missing command word shows up only here, since the loop in run() simply ends when the
        // words run out.
        if (const Subparsers* subparsers = scope_.subparsers()) {
            const ValueHolder& holder = subparsers->holder();
            if (holder.meta().required && !holder.given()) {
                print_error_with_usage(subparsers->owner(), "Value " + holder.meta().name + " is required");
            }
        }
    }

    const std::vector<std::string>& words_;
    std::size_t position_;
    ArgumentParser& scope_;
    ParsedArgs& result_;
    // Counts positionals and the command word together, against free_limit_.
    std::size_t free_count_ = 0;
    std::size_t free_limit_ = 0;
    std::size_t next_positional_ = 0;
};

}  // namespace

// Parsing starts at index 0, so the words must not include the program name.
ParsedArgs ArgumentParser::parse_args(const std::vector<std::string>& words) {
    ParsedArgs result;
    Parser(words, 0, *this, result).run();
    return result;
}

}  // namespace vantel
