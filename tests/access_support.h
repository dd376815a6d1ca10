#pragma once

// Shared pieces of the cluster-access end-to-end tests.

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/sim_fixture.h"
#include "tests/harness/text_files.h"

namespace vantel::testing {

// A simulator started with these extra arguments.
inline std::unique_ptr<SimProcess> start_sim(std::vector<std::string> args) {
    SimOptions options;
    options.args = std::move(args);
    return std::make_unique<SimProcess>(options);
}

// An address on which the simulator refuses every connection (its --fault).
inline constexpr const char* kRefusedHost = "127.0.9.9";

// No proxy from the environment may stand between vantel and loopback.
inline const std::map<std::string, std::string> kNoProxy = {
    {"http_proxy", UNSET_ENV}, {"https_proxy", UNSET_ENV}, {"HTTP_PROXY", UNSET_ENV},
    {"HTTPS_PROXY", UNSET_ENV}, {"ALL_PROXY", UNSET_ENV},  {"all_proxy", UNSET_ENV},
};

}  // namespace vantel::testing
