// The argument parser over the real command tree: any command line either
// parses or ends through ProcessExit (help, argument errors); nothing else
// may escape, and nothing may crash. Endpoint texts and the token settings
// of a parsed line are applied to a settings object of its own.
//
// Input: one byte choosing the terminal width (COLUMNS), then the command
// words separated by NUL bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lib/arg_parser/arg_parser.h"
#include "lib/commands/registry.h"
#include "lib/common/connection_params.h"
#include "lib/common/host_access_options.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No token from the environment or the home directory of whoever runs it.
    ::unsetenv("PELK_TOKEN");
    ::setenv("HOME", "/nonexistent", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantel;
    if (size == 0) {
        return 0;
    }
    ::setenv("COLUMNS", std::to_string(data[0]).c_str(), 1);
    const std::vector<std::string> words = fuzz::split_words(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    for (const auto& word : words) {
        // File options open their paths while parsing (--output creates its
        // file): keep every path inside the directory the fuzzer runs in.
        if (word.find('/') != std::string::npos) {
            return -1;
        }
    }

    fuzz::SilencedStreams silenced;
    try {
        ArgumentParser parser("vantel", "Pelk Distributed Storage Administration Tool");
        add_host_access_options(parser);
        add_dry_run_option(parser);
        Subparsers& commands = parser.add_subparsers("", "global_command", true);
        make_command_map_by_structure(commands);
        const ParsedArgs args = parser.parse_args(words);
        ConnectionParams params;
        try {
            params.apply_args(args);
        } catch (const std::exception&) {
            // A bad endpoint or token file: reported by apply_args' caller.
        }
    } catch (const ProcessExit&) {
        // --help and argument errors end here.
    }
    return 0;
}
