#pragma once

// Shared pieces of the cluster-access end-to-end tests.

#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/run_process.h"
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

// A self-signed certificate for 127.0.0.1 and its key, written by the
// openssl command-line tool into dir.
inline void make_certificate(const std::string& dir, const std::string& name) {
    const auto result = run_process({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                     "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                     "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir + "/" + name + ".key",
                                     "-out", dir + "/" + name + ".pem"});
    if (result.exit_status != 0) {
        throw std::runtime_error("openssl failed: " + result.stderr_text);
    }
}

}  // namespace vantel::testing
