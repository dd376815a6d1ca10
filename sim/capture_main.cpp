/*
 * Runs the subcommand from its words to its exit status. Options, output path and token are
 * settled first, and an error there ends with status 2 before the cluster is contacted. The signal
 * handlers are installed before the cluster is read, so they are in place when the temporary file
 * appears. The state then goes from transport to scenario text to file, and an exception on that
 * way ends with status 1.
 */
#include "sim/capture_main.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "sim/capture.h"
#include "sim/capture_output.h"
#include "sim/scenario.h"
#include "sim/terminal_text.h"

namespace sim {

namespace {

// "\r"-rewritten progress line on standard error.
class TerminalProgress : public CaptureProgress {
public:
    ~TerminalProgress() override {
        // Ends the rewritten line, so that the text after it starts on a line of its own.
        if (shown_) std::fputs("\n", stderr);
    }
    void batches(size_t done, size_t total) override {
        std::fprintf(stderr, "\rnode page batches %zu of %zu", done, total);
        shown_ = true;
    }
    void vdisk_pages(size_t done, size_t total) override {
        // The trailing blanks cover what is left of the longer batches line.
        std::fprintf(stderr, "\rVDisk pages %zu of %zu          ", done, total);
        shown_ = true;
    }

private:
    bool shown_ = false;
};

}  // namespace

int run_capture(const std::vector<std::string>& args) {
    // Help wins wherever it stands, even beside words that would not parse.
    for (const auto& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << capture_usage_text();
            return 0;
        }
    }
    CaptureOptions options;
    std::optional<AccessToken> token;
    try {
        options = parse_capture_options(args);
        check_output_free(options.output, options.force);
        token = resolve_access_token(options.token_file);
    } catch (const std::exception& e) {
        std::cerr << "vantel-sim capture: " << e.what() << "\n";
        return 2;
    }
    remove_partial_output_on_signals();
    if (token) {
        // The token lives in this process's memory: no core file may carry it off.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
    }
    try {
        auto transport = make_live_transport(options, token);
        std::optional<TerminalProgress> progress;
        if (::isatty(STDERR_FILENO)) progress.emplace();
        std::ostringstream warnings;
        ClusterState state = capture_cluster(*transport, {options.with_vdisk_pages, options.mon_port},
                                             progress ? &*progress : nullptr, warnings);
        // Destroying the progress object ends its line before the warnings are printed.
        progress.reset();
        std::cerr << warnings.str();
        write_output_file(options.output, dump_scenario_text(state), options.force);
        if (!options.quiet) {
            std::cout << "captured " << state.base.node_size() << " nodes, " << state.base.pdisk_size()
                      << " PDisks, " << state.base.vslot_size() << " VSlots, " << state.base.group_size()
                      << " groups and " << state.pools.size() << " pools into " << options.output << "\n";
        }
        return 0;
    } catch (const std::exception& e) {
        // The message can quote the controller's own error text, so control characters are kept
        // from the terminal.
        std::cerr << "vantel-sim capture: " << terminal_safe(e.what()) << "\n";
        return 1;
    }
}

}  // namespace sim
