#pragma once

// Runs the built tool under the bare name "vantel", as an operator would type
// it, so that usage lines and hints name "vantel".

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/run_process.h"
#include "tests/harness/text_files.h"

namespace vantel::testing {

inline std::string vantel_dir() {
    const std::string bin = VANTEL_BIN;
    return bin.substr(0, bin.rfind('/'));
}

// COLUMNS is unset unless the caller sets it; output goes to pipes, so the
// width is 80.
inline ProcessResult run_vantel(const std::vector<std::string>& args, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv{"vantel"};
    argv.insert(argv.end(), args.begin(), args.end());
    const char* path = std::getenv("PATH");
    env.emplace("PATH", vantel_dir() + ":" + (path ? path : "/usr/bin:/bin"));
    env.emplace("COLUMNS", UNSET_ENV);
    return run_process(argv, env);
}

inline std::string read_golden(const std::string& name) {
    return read_file(std::string(VANTEL_SOURCE_DIR) + "/tests/golden/" + name);
}

}  // namespace vantel::testing
