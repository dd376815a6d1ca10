#pragma once

// The options of vantel-sim, read from its --help text: that text is the
// simulator's one table of options, so a new option documented there is
// completed too.

#include <string>
#include <vector>

namespace vantel::docgen {

struct SimOption {
    std::string name;     // "--grpc-port"
    std::string metavar;  // "N", "FILE"; empty for a flag
    std::string help;     // its first line
    bool is_file() const { return metavar == "FILE"; }
};

// Every option the text lists, then -h, --help and --version.
std::vector<SimOption> sim_options(const std::string& usage_text);

}  // namespace vantel::docgen
