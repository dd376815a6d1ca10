/*
 * Matches the usage text line by line against two patterns, one for an option and one for help on
 * a later line, then appends three fixed entries.
 */
#include "tools/docgen/sim_options.h"

#include <regex>
#include <sstream>

namespace vantel::docgen {

std::vector<SimOption> sim_options(const std::string& usage_text) {
    // "  --name METAVAR   help", the help possibly on the next line alone.
    static const std::regex option_re("  (-[-A-Za-z0-9]+)(?: (\\S+))?(?:\\s{2,}(\\S.*))?");
    static const std::regex continuation_re("\\s{6,}(\\S.*)");
    std::vector<SimOption> options;
    std::istringstream in(usage_text);
    std::smatch match;
    bool in_option = false;
    for (std::string line; std::getline(in, line);) {
        if (std::regex_match(line, match, option_re)) {
            // A group that took no part in the match converts to an empty string, so a flag gets
            // an empty metavar.
            options.push_back({match[1], match[2], match[3]});
            in_option = true;
        } else if (in_option && std::regex_match(line, match, continuation_re)) {
            // Only the first continuation line can fill a missing help; further ones are dropped.
            if (options.back().help.empty()) {
                options.back().help = match[1];
            }
        } else {
            in_option = false;
        }
    }
    options.push_back({"-h", "", "Print the options and exit"});
    options.push_back({"--help", "", "Print the options and exit"});
    options.push_back({"--version", "", "Print the version and exit (as the only argument)"});
    return options;
}

}  // namespace vantel::docgen
