// Completion of vantel-sim's options in bash, zsh and fish: option names,
// and file names after the options whose value is a FILE.

#include <sstream>

#include "tools/docgen/completion.h"
#include "tools/docgen/shell_text.h"

namespace vantel::docgen {

namespace {

// The filter is a plain function pointer, so the callers' lambdas must not capture anything. The
// names keep the order of the options.
std::vector<std::string> names_where(const std::vector<SimOption>& options, bool (*keep)(const SimOption&)) {
    std::vector<std::string> names;
    for (const SimOption& option : options) {
        if (keep(option)) {
            names.push_back(option.name);
        }
    }
    return names;
}

// Together with other_valued_options this sorts the options for the scripts: no option is in both
// lists, and one that is in neither takes no value.
std::vector<std::string> file_options(const std::vector<SimOption>& options) {
    return names_where(options, [](const SimOption& option) { return option.is_file(); });
}

std::vector<std::string> other_valued_options(const std::vector<SimOption>& options) {
    return names_where(options, [](const SimOption& option) { return !option.metavar.empty() && !option.is_file(); });
}

std::vector<std::string> all_options(const std::vector<SimOption>& options) {
    return names_where(options, [](const SimOption&) { return true; });
}

// A case pattern of quoted names: '--a'|'--b'.
std::string case_pattern(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    for (const std::string& name : names) {
        quoted.push_back(sh_quote(name));
    }
    return join(quoted, "|");
}

}  // namespace

// The script decides by the word before the cursor. For "--scenario=x" that word is "=", so prev
// is taken one word further back and becomes --scenario; for "--scenario=" the cursor word itself
// is "=", so cur is emptied and prev is already right. After an option with another kind of value
// it returns with COMPREPLY empty, so that option names are not offered as values.
std::string sim_bash_completion(const std::vector<SimOption>& options) {
    std::ostringstream out;
    out << "# bash completion for vantel-sim; generated from its --help text by vantel-docgen.\n\n"
        << "_vantel_sim() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    # bash splits \"--scenario=FILE\" into \"--scenario\" \"=\" \"FILE\".\n"
           "    [[ $cur == = ]] && cur=\n"
           "    [[ $prev == = ]] && prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "    COMPREPLY=()\n"
           "    case $prev in\n"
        << "    " << case_pattern(file_options(options)) << ")\n"
        << "        compopt -o filenames 2>/dev/null\n"
           "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "        return ;;\n"
        << "    " << case_pattern(other_valued_options(options)) << ")\n"
        << "        return ;;\n"
           "    esac\n"
        << "    mapfile -t COMPREPLY < <(compgen -W " << sh_quote(join(all_options(options))) << " -- \"$cur\")\n"
        << "}\n\ncomplete -F _vantel_sim vantel-sim\n";
    return out.str();
}

// Here option starts as the previous word. A cursor word such as --scenario=x replaces it with
// --scenario, and compset leaves just x to be matched. Another word that starts with "-" empties
// it, so option names are offered even right after an option that takes a value.
std::string sim_zsh_completion(const std::vector<SimOption>& options) {
    std::ostringstream out;
    out << "#compdef vantel-sim\n# zsh completion for vantel-sim; generated from its --help text by vantel-docgen.\n\n"
        << "_vantel_sim() {\n"
           "    local option=${words[CURRENT - 1]}\n"
           "    local -a options\n"
           "    options=(";
    // These are "name:help" elements for _describe, which splits them at the first colon.
    for (const SimOption& option : options) {
        out << " " << sh_quote(option.name + ":" + option.help);
    }
    // The empty arm for the other valued options offers nothing; without it they would fall to the
    // last arm and be followed by option names.
    out << " )\n"
           "    if [[ $PREFIX == --*=* ]]; then\n"
           "        option=${PREFIX%%=*}\n"
           "        compset -P '*='\n"
           "    elif [[ $PREFIX == -* ]]; then\n"
           "        option=\n"
           "    fi\n"
           "    case $option in\n"
        << "    (" << join(file_options(options), "|") << ") _files ;;\n"
        << "    (" << join(other_valued_options(options), "|") << ") ;;\n"
        << "    (*) _describe -t options 'vantel-sim option' options ;;\n"
           "    esac\n"
           "}\n\n"
           "if [[ $zsh_eval_context[-1] == loadautofunc ]]; then\n"
           "    _vantel_sim \"$@\"\n"
           "else\n"
           "    compdef _vantel_sim vantel-sim\n"
           "fi\n";
    return out.str();
}

std::string sim_fish_completion(const std::vector<SimOption>& options) {
    std::ostringstream out;
    // The bare -f line turns file names off for the whole command; the -F of a FILE option below
    // turns them on again for its value.
    out << "# fish completion for vantel-sim; generated from its --help text by vantel-docgen.\n\n"
        << "complete -c vantel-sim -f\n";
    for (const SimOption& option : options) {
        // fish wants names without their dashes: --port becomes "-l port" and -h becomes "-s h".
        const bool is_long = option.name.rfind("--", 0) == 0;
        // -r says that a value must follow. -x is -r and -f in one, for values that are not files,
        // and an option without a metavariable gets neither.
        out << "complete -c vantel-sim " << (is_long ? "-l " : "-s ") << option.name.substr(is_long ? 2 : 1)
            << (option.is_file() ? " -r -F" : option.metavar.empty() ? "" : " -x") << " -d "
            << fish_quote(option.help) << "\n";
    }
    return out.str();
}

}  // namespace vantel::docgen
