#pragma once

namespace vantel {

// Keeps the process's memory out of core files and away from other
// processes of the same user (ptrace, /proc/PID/mem): it may hold an access
// token. Called once at start; a platform that refuses leaves things as
// they were.
void forbid_core_dumps();

}  // namespace vantel
