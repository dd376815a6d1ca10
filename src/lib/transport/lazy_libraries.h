#pragma once

// The TLS and resolver libraries that gRPC calls (libssl, libcrypto,
// c-ares), loaded at the first gRPC call instead of at start-up: relocating
// them was a third of a short run's time, and a run that never calls the
// controller (help, usage, completion) does not need them. The executable
// reaches them through generated stubs; a program without the stubs (the
// tests, which link gRPC the usual way) has them loaded by the dynamic
// loader, and this does nothing.

namespace vantel {

// Loads the libraries and binds every stub, once. Throws std::runtime_error
// naming the library when one cannot be loaded; a later call tries again.
void load_lazy_libraries();

}  // namespace vantel
