#pragma once

// Capturing a running simulator with "vantel-sim capture", as an operator
// captures a live cluster.

#include <map>
#include <string>
#include <vector>

#include "tests/access_support.h"
#include "tests/harness/run_process.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {

// "vantel-sim capture" against `source` (its endpoint and both ports),
// writing `output`, with `extra` options after.
inline std::vector<std::string> capture_command(const SimProcess& source, const std::string& output,
                                                const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv{vantel_sim_bin(), "capture",     "-e", source.endpoint(), "--grpc-port",
                                  std::to_string(source.grpc_port()), "--mon-port", std::to_string(source.mon_port()),
                                  "--output",       output};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

// Runs the capture with HOME set to the source's directory, PELK_TOKEN
// unset and no proxy, unless `env` says otherwise.
inline ProcessResult capture(const SimProcess& source, const std::string& output,
                             const std::vector<std::string>& extra = {},
                             std::map<std::string, std::string> env = {}) {
    env.emplace("HOME", source.dir());
    env.emplace("PELK_TOKEN", UNSET_ENV);
    env.insert(kNoProxy.begin(), kNoProxy.end());
    return run_process(capture_command(source, output, extra), env);
}

}  // namespace vantel::testing
