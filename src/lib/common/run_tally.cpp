/*
 * Keeps a command's progress line up to date and turns a stop signal into a final message and exit
 * status.
 */
#include "lib/common/run_tally.h"

#include <iostream>

#include "lib/arg_parser/process_exit.h"
#include "lib/common/stop_signals.h"

namespace vantel {

// line_ is built from command_, as the parameter has already been moved from; command_ must stay
// declared before line_.
RunTally::RunTally(std::string command) : command_(std::move(command)), line_(command_, 0, "") {}

void RunTally::show(const std::string& counts) { line_.show(command_ + ": " + counts); }

void RunTally::clear() { line_.clear(); }

void RunTally::stopped(int signal, const std::string& counts) {
    line_.clear();
    std::cout.flush();
    std::cerr << command_ << ": stopped after " << counts << '\n';
    std::cerr.flush();
    exit_process(stopped_exit_status(signal));
}

std::string count_of(std::size_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace vantel
