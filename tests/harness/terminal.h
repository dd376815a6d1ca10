#pragma once

// Runs a program on a pseudo-terminal, for what a tool does only when its
// output is a terminal.

#include <string>
#include <vector>

namespace vantel::testing {

struct TerminalOptions {
    // Raw mode: line feeds arrive as written, not as "\r\n".
    bool raw = false;
    // Standard error on the terminal as well; otherwise it is dropped.
    bool with_standard_error = true;
};

// Runs argv (argv[0] a path) with standard input and output on one new
// pseudo-terminal, HOME set to `home` and PELK_TOKEN unset, and returns all
// it wrote there. A run that does not exit with status 0 fails the test.
std::string run_on_terminal(const std::vector<std::string>& argv, const std::string& home,
                            const TerminalOptions& options = {});

}  // namespace vantel::testing
