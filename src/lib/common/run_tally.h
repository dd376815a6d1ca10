#pragma once

// What a long-running command has done so far: drawn as a line on standard
// error while it pauses (only on a terminal and without --quiet, like every
// progress line), and said once on standard error when a signal stops it.

#include <string>

#include "lib/common/progress_line.h"

namespace vantel {

class RunTally {
public:
    // command names the command in its lines ("cluster balance").
    explicit RunTally(std::string command);

    // Draws "<command>: <counts>", e.g. "cluster balance: 7 moves".
    void show(const std::string& counts);
    // Erases the line before other output.
    void clear();
    // Erases the line, says "<command>: stopped after <counts>" and ends the
    // process with the exit status of the signal.
    [[noreturn]] void stopped(int signal, const std::string& counts);

private:
    std::string command_;
    ProgressLine line_;
};

// "1 move", "7 moves".
std::string count_of(std::size_t count, const std::string& singular, const std::string& plural);

}  // namespace vantel
