// "vantel-sim capture ...": the subcommand's whole run.
#pragma once

#include <string>
#include <vector>

namespace sim {

// `args` are the words after "capture". Returns the exit status: 0 when the
// scenario was written, 1 when the capture failed, 2 for a usage error.
int run_capture(const std::vector<std::string>& args);

}  // namespace sim
