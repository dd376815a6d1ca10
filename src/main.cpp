// Entry point: build the parser tree, parse the command line once, run the
// chosen command. Every end of the process goes through ProcessExit.

#include <iostream>
#include <string_view>

#include "lib/arg_parser/arg_parser.h"
#include "lib/commands/root_parser.h"
#include "lib/commands/run_command.h"
#include "lib/common/connection_params.h"
#include "lib/common/process_hardening.h"
#include "lib/common/stderr_guard.h"
#include "vantel_version.h"

int main(int argc, char** argv) {
    using namespace vantel;
    forbid_core_dumps();
    // Only as the sole argument: anywhere else --version is an unknown
    // option as before, with the parser's own error.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "vantel " VANTEL_VERSION "\n";
        return 0;
    }
    guard_standard_error();
    try {
        // The tree lives as long as the process: tearing its thousands of
        // small objects down at exit is work no caller waits for.
        static ArgumentParser& parser = *new ArgumentParser(std::nullopt, TOOL_DESCRIPTION);
        static const CommandMap& command_map = *new CommandMap(add_command_tree(parser));
        const ParsedArgs args = parser.parse_args(std::vector<std::string>(argv + 1, argv + argc));
        apply_args(args);
        run_command(command_map, args);
    } catch (const ProcessExit& exit) {
        std::cout.flush();
        std::cerr.flush();
        return exit.status;
    } catch (const std::exception& error) {
        // A failure outside a command (building the tree, applying settings)
        // still ends with a message and status 1 rather than an abort.
        std::cout.flush();
        std::cerr << "Unexpected Error: " << error.what() << "\n";
        return 1;
    }
    std::cout.flush();
    return 0;
}
