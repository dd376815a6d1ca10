#pragma once

namespace vantel {

// Request to end the process with a status. Thrown instead of calling exit()
// so that main owns the single exit point and tests can run the parser
// in-process; only main catches it.
struct ProcessExit {
    int status = 0;
};

[[noreturn]] inline void exit_process(int status) {
    throw ProcessExit{status};
}

}  // namespace vantel
