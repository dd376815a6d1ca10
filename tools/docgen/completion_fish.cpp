// fish script: one completion function that prints "candidate<TAB>help"
// lines, so descriptions show beside commands and options.

#include <sstream>

#include "tools/docgen/completion.h"
#include "tools/docgen/shell_text.h"

namespace vantel::docgen {

namespace {

// Each word brings its own leading blank, so the result goes straight behind a command or variable
// name. An empty list adds nothing, and "set -g name" alone then makes an empty list in fish,
// which the script tests with "set -q name[1]".
std::string quoted_list(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += " " + fish_quote(word);
    }
    return text;
}

// Writes the script function that loads the tables of one level. The script calls it for the root
// and again after each command word, and reads the results from global variables, since a fish
// function cannot hand back lists otherwise.
std::string level_function(const std::vector<CommandModel>& tree) {
    std::ostringstream out;
    out << "function __vantel_level --argument-names cmdpath\n    switch \"$cmdpath\"\n";
    for (const CommandModel& command : tree) {
        // Names and help texts become separate lists that the script joins by index, so both must
        // keep the same order and length.
        std::vector<std::string> word_help, option_help;
        const std::vector<Described> subcommands = described_subcommands(command);
        const std::vector<Described> options = described_options(command);
        for (const Described& sub : subcommands) {
            word_help.push_back(sub.help);
        }
        for (const Described& option : options) {
            option_help.push_back(option.help);
        }
        // The label has to equal the path the script builds, words joined by one blank such as
        // "group virtual". Each case sets all six lists, so nothing is left over from the level
        // above.
        out << "        case " << fish_quote(command.path_text()) << "\n"
            << "            set -g __vantel_subcommands" << quoted_list(words_of(subcommands)) << "\n"
            << "            set -g __vantel_subcommand_help" << quoted_list(word_help) << "\n"
            << "            set -g __vantel_options" << quoted_list(words_of(options)) << "\n"
            << "            set -g __vantel_option_help" << quoted_list(option_help) << "\n"
            << "            set -g __vantel_valued" << quoted_list(valued_option_names(command)) << "\n"
            << "            set -g __vantel_lists" << quoted_list(list_option_names(command)) << "\n";
    }
    out << "    end\nend\n";
    return out.str();
}

// Writes the lookup of value candidates. The key is an option name or the number of a positional,
// counted from 1, so the second positional of a command is looked up as its path followed by "|2".
std::string values_function(const std::vector<CommandModel>& tree) {
    std::ostringstream out;
    // The resets come before the switch, so a key without a case leaves no words and no flags from
    // an earlier call.
    out << "function __vantel_values --argument-names cmdpath key\n"
           "    set -g __vantel_words\n"
           "    set -g __vantel_files 0\n"
           "    set -g __vantel_commas 0\n"
           "    switch \"$cmdpath|$key\"\n";
    for (const ValueRule& rule : value_rules(tree)) {
        // All keys of a rule go into one case line as alternative patterns.
        std::vector<std::string> keys;
        for (const std::string& key : rule.keys) {
            keys.push_back(rule.path + "|" + key);
        }
        // A rule for paths writes only the flag, and any words it has are not used. With the
        // commas flag the script keeps what is typed up to the last comma: for "a,b" each
        // candidate is printed behind "a,".
        out << "        case" << quoted_list(keys) << "\n            "
            << (rule.files ? std::string("set -g __vantel_files 1") : "set -g __vantel_words" + quoted_list(rule.words))
            << (rule.commas ? "; set -g __vantel_commas 1" : "") << "\n";
    }
    out << "    end\nend\n";
    return out.str();
}

}  // namespace

// Puts the two lookup functions ahead of the fixed part that uses them. That part walks the
// finished words from the second one on, as the first is the program. For "vantel group virtual
// cr" it descends twice and then prints the subcommands of "group virtual"; fish itself picks
// those that fit "cr".
std::string fish_completion(const std::vector<CommandModel>& tree) {
    std::ostringstream out;
    // The fixed part is a raw string, so its backslashes reach fish unchanged. It must not contain
    // a closing parenthesis directly followed by a double quote, which would end the literal.
    out << "# fish completion for vantel; generated from its command tree by vantel-docgen.\n\n"
        << level_function(tree) << "\n"
        << values_function(tree) << "\n"
        << R"(function __vantel_complete
    set -l tokens (commandline -opc)
    set -l cur (commandline -ct)
    set -l cmdpath ''
    set -l expect ''
    set -l prefix ''
    set -l npos 0
    set -l n (count $tokens)
    set -l i 2
    __vantel_level ''
    while test $i -le $n
        set -l word $tokens[$i]
        set -l next (math $i + 1)
        switch $word
            case '--*=*'
            case '--*'
                if contains -- $word $__vantel_valued
                    if test $next -gt $n
                        set expect $word
                        break
                    end
                    set next (math $next + 1)
                    # A list takes every word up to the next option.
                    if contains -- $word $__vantel_lists
                        while test $next -le $n; and not string match -q -- '-*' $tokens[$next]
                            set next (math $next + 1)
                        end
                        if test $next -gt $n; and not string match -q -- '-*' $cur
                            set expect $word
                            break
                        end
                    end
                end
            case '-*'
                # Bundled short options: the first one that takes a value
                # takes the rest of the word, or the next word when it is last.
                set -l len (string length -- $word)
                for j in (seq 2 $len)
                    set -l short -(string sub -s $j -l 1 -- $word)
                    if contains -- $short $__vantel_valued
                        if test $j -eq $len
                            if test $next -gt $n
                                set expect $short
                            end
                            set next (math $next + 1)
                        end
                        break
                    end
                end
                test -n "$expect"; and break
            case '*'
                if contains -- $word $__vantel_subcommands
                    set cmdpath (string trim -- "$cmdpath $word")
                    __vantel_level $cmdpath
                    set npos 0
                else
                    set npos (math $npos + 1)
                end
        end
        set i $next
    end
    if test -z "$expect"; and string match -q -- '--*=*' $cur
        set -l parts (string split -m 1 = -- $cur)
        if contains -- $parts[1] $__vantel_valued
            set expect $parts[1]
            set prefix "$parts[1]="
            set cur $parts[2]
        end
    end
    if test -n "$expect"
        __vantel_values $cmdpath $expect
        if test $__vantel_files = 1
            for candidate in (__fish_complete_path $cur)
                echo $prefix$candidate
            end
        else
            if test $__vantel_commas = 1
                # Every name after the last comma.
                set prefix $prefix(string replace -r -- '[^,]*$' '' $cur)
            end
            printf '%s\n' $prefix$__vantel_words
        end
        return
    end
    if not string match -q -- '-*' $cur
        __vantel_values $cmdpath (math $npos + 1)
        if set -q __vantel_subcommands[1]
            for k in (seq (count $__vantel_subcommands))
                printf '%s\t%s\n' $__vantel_subcommands[$k] $__vantel_subcommand_help[$k]
            end
            return
        end
        if set -q __vantel_words[1]
            printf '%s\n' $__vantel_words
            return
        end
    end
    for k in (seq (count $__vantel_options))
        printf '%s\t%s\n' $__vantel_options[$k] $__vantel_option_help[$k]
    end
end

complete -c vantel -f -k -a '(__vantel_complete)'
)";
    // The script's last line registers the function with -f, which turns off fish's own file
    // completion, so paths come only from the branch for file values; -k keeps the printed order.
    return out.str();
}

}  // namespace vantel::docgen
