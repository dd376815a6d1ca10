#pragma once

// Shared pieces of the cluster-access end-to-end tests.

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sim_fixture.h"

namespace vantel::testing {

// A simulator started with these extra arguments.
inline std::unique_ptr<SimProcess> start_sim(std::vector<std::string> args) {
    SimOptions options;
    options.args = std::move(args);
    return std::make_unique<SimProcess>(options);
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// No proxy from the environment may stand between vantel and loopback.
inline const std::map<std::string, std::string> kNoProxy = {
    {"http_proxy", UNSET_ENV}, {"https_proxy", UNSET_ENV}, {"HTTP_PROXY", UNSET_ENV},
    {"HTTPS_PROXY", UNSET_ENV}, {"ALL_PROXY", UNSET_ENV},  {"all_proxy", UNSET_ENV},
};

}  // namespace vantel::testing
