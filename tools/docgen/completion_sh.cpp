// bash and zsh scripts: both shells understand the same case tables; only
// the walk over the typed words and the way candidates are offered differ.

#include <sstream>

#include "tools/docgen/completion.h"
#include "tools/docgen/shell_text.h"

namespace vantel::docgen {

namespace {

// _vantel_values PATH KEY: the candidates for the value of option KEY (or of
// positional argument number KEY) at PATH, in _vantel_words, or
// _vantel_files=1 when the value is a path; _vantel_commas=1 when the value
// is a list of them joined by commas.
std::string values_function(const std::vector<CommandModel>& tree) {
    std::ostringstream out;
    // The results are reset before the case, and the case has no default arm, so a path and key
    // without a rule give no words, no files and no commas rather than what an earlier call left.
    out << "_vantel_values() {\n"
           "    _vantel_words= _vantel_files=0 _vantel_commas=0\n"
           "    case \"$1|$2\" in\n";
    // A rule with path "p q" and keys --format and -f becomes the arm 'p q|--format'|'p q|-f').
    // The bar inside the quotes is a literal part of the "$1|$2" subject; the bar that join adds
    // separates the alternatives.
    for (const ValueRule& rule : value_rules(tree)) {
        std::vector<std::string> patterns;
        for (const std::string& key : rule.keys) {
            patterns.push_back(sh_quote(rule.path + "|" + key));
        }
        // A file rule drops its words, since the shell then lists the file names. Other words go
        // in as one quoted string, which is split again where it is used: by compgen -W in bash,
        // by ${=_vantel_words} in zsh.
        out << "    " << join(patterns, "|") << ") "
            << (rule.files ? std::string("_vantel_files=1") : "_vantel_words=" + sh_quote(join(rule.words)))
            << (rule.commas ? " _vantel_commas=1" : "") << " ;;\n";
    }
    out << "    esac\n}\n";
    return out.str();
}

// Sets _vantel_subcommand_words, _vantel_option_words, _vantel_valued and
// _vantel_lists (every name, blank-delimited) for a command path.
std::string bash_level_function(const std::vector<CommandModel>& tree) {
    std::ostringstream out;
    out << "_vantel_level() {\n    case $1 in\n";
    // The walk calls this function with '' first and then with a path grown by one subcommand at a
    // time, so the tree needs an entry for the root and for the paths in between. A path with no
    // arm would keep the previous level's variables in force.
    for (const CommandModel& command : tree) {
        // The valued and list names get a blank at both ends because the walk looks for *" $word
        // "*: in " --format -f " it finds -f but not --form. The subcommand words stay bare, since
        // the bash walk adds the blanks when it tests them.
        out << "    " << sh_quote(command.path_text()) << ")\n"
            << "        _vantel_subcommand_words=" << sh_quote(join(words_of(described_subcommands(command)))) << "\n"
            << "        _vantel_option_words=" << sh_quote(join(words_of(described_options(command)))) << "\n"
            << "        _vantel_valued=" << sh_quote(" " + join(valued_option_names(command)) + " ") << "\n"
            << "        _vantel_lists=" << sh_quote(" " + join(list_option_names(command)) + " ") << " ;;\n";
    }
    out << "    esac\n}\n";
    return out.str();
}

// Elements "word:help" of an array for _describe.
std::string describe_array(const std::vector<Described>& candidates) {
    std::string text;
    for (const Described& candidate : candidates) {
        // _describe takes the text before the first colon as the word to insert, so the help may
        // itself contain colons.
        text += " " + sh_quote(candidate.word + ":" + candidate.help);
    }
    return text;
}

// The zsh table adds "word:help" arrays for _describe.
std::string zsh_level_function(const std::vector<CommandModel>& tree) {
    std::ostringstream out;
    out << "_vantel_level() {\n    case $1 in\n";
    for (const CommandModel& command : tree) {
        // The strings serve the walk and the arrays serve the display. The subcommand words carry
        // their outer blanks here because the zsh walk tests the variable directly, and options
        // are offered from _vantel_options, so no plain list of them is needed.
        out << "    (" << sh_quote(command.path_text()) << ")\n"
            << "        _vantel_subcommand_words=" << sh_quote(" " + join(words_of(described_subcommands(command))) + " ") << "\n"
            << "        _vantel_valued=" << sh_quote(" " + join(valued_option_names(command)) + " ") << "\n"
            << "        _vantel_lists=" << sh_quote(" " + join(list_option_names(command)) + " ") << "\n"
            << "        _vantel_subcommands=(";
        out << describe_array(described_subcommands(command)) << " )\n        _vantel_options=("
            << describe_array(described_options(command)) << " ) ;;\n";
    }
    out << "    esac\n}\n";
    return out.str();
}

}  // namespace

// In the script, _vantel walks the words before the cursor to find the command path, the count of
// positional arguments and, in expect, the option whose value is being typed. Then it picks
// candidates from the level variables or _vantel_values. It declares the _vantel_* variables
// local; as bash scoping is dynamic, the two helpers assign to those locals and not to globals of
// the user's shell.
std::string bash_completion(const std::vector<CommandModel>& tree) {
    // If --format takes a value, "vantel pdisk --format js" moves pdisk into cmdpath, finds the
    // cursor word right after --format and stops with expect=--format. "--format=js" arrives as
    // three words, and stepping over the "=" gives the same result. In -vf, where just -f takes a
    // value, j reaches the last letter, so the next word is the value; in -fjson the value is
    // already in the word.
    std::ostringstream out;
    // A raw string ends at its first closing parenthesis followed by a double quote, so the script
    // text must not contain that pair: a quoted command substitution would cut it short.
    out << "# bash completion for vantel; generated from its command tree by vantel-docgen.\n\n"
        << bash_level_function(tree) << "\n"
        << values_function(tree) << "\n"
        << R"(_vantel() {
    local word0=${COMP_WORDS[COMP_CWORD]} cmdpath= expect= valueof= prefix= word i=1 j k next npos=0
    local cur=$word0 full commas colon
    local _vantel_subcommand_words _vantel_option_words _vantel_valued _vantel_lists
    local _vantel_words= _vantel_files=0 _vantel_commas=0
    # bash splits words at "=" and ":": "--format=" arrives as "--format" "="
    # "" (an empty value), and "[1:1000]" as "[1" ":" "1000]".
    [[ $cur == = || $cur == : ]] && cur=
    COMPREPLY=()
    _vantel_level ''
    while ((i < COMP_CWORD)); do
        word=${COMP_WORDS[i]}
        next=$((i + 1))
        case $word in
        :)
            # The word after ":" continues the value before it.
            if ((next >= COMP_CWORD)); then
                expect=${valueof:-:}
                break
            fi
            next=$((next + 1)) ;;
        --*=*) valueof= ;;
        --*)
            valueof=
            if [[ $_vantel_valued == *" $word "* ]]; then
                ((next < COMP_CWORD)) && [[ ${COMP_WORDS[next]} == = ]] && next=$((next + 1))
                if ((next >= COMP_CWORD)); then
                    expect=$word
                    break
                fi
                valueof=$word
                next=$((next + 1))
                # A list takes every word up to the next option.
                if [[ $_vantel_lists == *" $word "* ]]; then
                    while ((next < COMP_CWORD)) && [[ ${COMP_WORDS[next]} != -* ]]; do
                        next=$((next + 1))
                    done
                    if ((next >= COMP_CWORD)) && [[ $cur != -* ]]; then
                        expect=$word
                        break
                    fi
                fi
            fi ;;
        -?*)
            valueof=
            # Bundled short options: the first one that takes a value takes
            # the rest of the word, or the next word when it is last.
            for ((j = 1; j < ${#word}; j++)); do
                if [[ $_vantel_valued == *" -${word:j:1} "* ]]; then
                    if ((j + 1 == ${#word})); then
                        if ((next >= COMP_CWORD)); then
                            expect=-${word:j:1}
                            break 2
                        fi
                        next=$((next + 1))
                    fi
                    break
                fi
            done ;;
        *)
            valueof=
            if [[ " $_vantel_subcommand_words " == *" $word "* ]]; then
                cmdpath=${cmdpath:+$cmdpath }$word
                _vantel_level "$cmdpath"
                npos=0
            else
                npos=$((npos + 1))
            fi ;;
        esac
        i=$next
    done
    # Right after a ":" the value before it goes on.
    [[ -z $expect && $word0 == : ]] && expect=${valueof:-:}
    if [[ -z $expect && $cur == --*=* && $_vantel_valued == *" ${cur%%=*} "* ]]; then
        expect=${cur%%=*}
        prefix=$expect=
        cur=${cur#*=}
    fi
    if [[ -n $expect ]]; then
        _vantel_values "$cmdpath" "$expect"
    elif [[ $cur == -* ]]; then
        _vantel_words=$_vantel_option_words
    else
        _vantel_values "$cmdpath" $((npos + 1))
        _vantel_words="$_vantel_subcommand_words $_vantel_words"
        # A command without further words to choose offers its options.
        [[ -z ${_vantel_words// /} ]] && _vantel_words=$_vantel_option_words
    fi
    if ((_vantel_files)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
    fi
    # A value that bash split at ":" is matched whole; bash replaces only
    # what follows the last ":", so that part is offered.
    full=$cur
    if [[ -n $expect ]]; then
        k=$COMP_CWORD
        [[ $word0 == : ]] && full=:
        while ((k > 1)) && [[ ${COMP_WORDS[k]} == : || ${COMP_WORDS[k - 1]} == : ]]; do
            k=$((k - 1))
            full=${COMP_WORDS[k]}$full
        done
    fi
    commas=
    ((_vantel_commas)) && commas=${full%"${full##*,}"}
    mapfile -t COMPREPLY < <(compgen -P "$prefix$commas" -W "$_vantel_words" -- "${full#"$commas"}")
    colon=${full%"${full##*:}"}
    [[ -n $colon ]] && COMPREPLY=("${COMPREPLY[@]#"$prefix$colon"}")
}

complete -F _vantel vantel
)";
    // The end of the script matches the whole value typed so far. For the words a, ":" and b the
    // loop over k rebuilds full as a:b; the candidate a:bc matches and is then cut to bc, the part
    // bash replaces. In a comma list x,ab the part "x," goes into commas, ab is matched, and
    // compgen -P puts "x," back in front.
    return out.str();
}

// The zsh walk starts at i=2 because words counts from 1 and words[1] is the command name. The
// word at the cursor is not split at "=" or ":", so compset -P can take the part up to "=" or the
// last comma out of the matching. Where bash offers subcommands and positional values together,
// this script offers subcommands if there are some, else the values, else the options.
std::string zsh_completion(const std::vector<CommandModel>& tree) {
    std::ostringstream out;
    // The #compdef line has to stay first: compinit reads the first line of a file on fpath to
    // learn which command it completes.
    out << "#compdef vantel\n# zsh completion for vantel; generated from its command tree by vantel-docgen.\n\n"
        << zsh_level_function(tree) << "\n"
        << values_function(tree) << "\n"
        << R"(_vantel() {
    local cmdpath= expect= word i=2 j next npos=0
    local _vantel_subcommand_words _vantel_valued _vantel_lists _vantel_words= _vantel_files=0 _vantel_commas=0
    local -a _vantel_subcommands _vantel_options
    _vantel_level ''
    while (( i < CURRENT )); do
        word=${words[i]}
        next=$(( i + 1 ))
        case $word in
        (--*=*) ;;
        (--*)
            if [[ $_vantel_valued == *" $word "* ]]; then
                if (( next >= CURRENT )); then
                    expect=$word
                    break
                fi
                next=$(( next + 1 ))
                # A list takes every word up to the next option.
                if [[ $_vantel_lists == *" $word "* ]]; then
                    while (( next < CURRENT )) && [[ ${words[next]} != -* ]]; do
                        next=$(( next + 1 ))
                    done
                    if (( next >= CURRENT )) && [[ $PREFIX != -* ]]; then
                        expect=$word
                        break
                    fi
                fi
            fi ;;
        (-?*)
            for (( j = 1; j < ${#word}; j++ )); do
                if [[ $_vantel_valued == *" -${word:$j:1} "* ]]; then
                    if (( j + 1 == ${#word} )); then
                        if (( next >= CURRENT )); then
                            expect=-${word:$j:1}
                            break 2
                        fi
                        next=$(( next + 1 ))
                    fi
                    break
                fi
            done ;;
        (*)
            if [[ $_vantel_subcommand_words == *" $word "* ]]; then
                cmdpath=${cmdpath:+$cmdpath }$word
                _vantel_level "$cmdpath"
                npos=0
            else
                npos=$(( npos + 1 ))
            fi ;;
        esac
        i=$next
    done
    if [[ -z $expect && $PREFIX == --*=* && $_vantel_valued == *" ${PREFIX%%=*} "* ]]; then
        expect=${PREFIX%%=*}
        compset -P '*='
    fi
    if [[ -n $expect ]]; then
        _vantel_values "$cmdpath" "$expect"
        if (( _vantel_files )); then
            _files
        else
            (( _vantel_commas )) && compset -P '*,'
            compadd -- ${=_vantel_words}
        fi
    elif [[ $PREFIX == -* ]]; then
        _describe -t options 'vantel option' _vantel_options
    else
        _vantel_values "$cmdpath" $(( npos + 1 ))
        if (( ${#_vantel_subcommands} )); then
            _describe -t commands 'vantel command' _vantel_subcommands
        elif [[ -n $_vantel_words ]]; then
            compadd -- ${=_vantel_words}
        else
            _describe -t options 'vantel option' _vantel_options
        fi
    fi
}

if [[ $zsh_eval_context[-1] == loadautofunc ]]; then
    _vantel "$@"
else
    compdef _vantel vantel
fi
)";
    // The closing lines serve two ways of loading. Autoloaded from fpath, the file runs on the
    // first completion, so after defining its functions it must call _vantel to answer that
    // request. Sourced directly, it registers the function with compdef, which exists once
    // compinit has run.
    return out.str();
}

}  // namespace vantel::docgen
