#pragma once

#include <chrono>

namespace vantel::balance {

// Sleeps between passes of cluster balance. The end-to-end tests set
// VANTEL_BALANCE_PAUSE_MS to a number of milliseconds that replaces every
// pause, so that the waiting paths run without waiting for seconds; it is
// read here only and is not part of the command line.
void pause_pass(std::chrono::seconds duration);

}  // namespace vantel::balance
