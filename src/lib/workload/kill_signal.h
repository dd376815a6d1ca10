#pragma once

// The signal a node restart sends. The value ends up in a command line that
// the remote host's shell reads, so only plain signal names and numbers pass.

#include <string>

namespace vantel {

// A signal name known to this system, with or without "SIG" (KILL, SIGTERM,
// in any letter case), or a signal number from 1 to below NSIG.
bool is_valid_kill_signal(const std::string& text);

}  // namespace vantel
