#pragma once

// Opening a system library at run time, for the libraries the tool loads
// only when it first needs them (libcurl; libssl, libcrypto and c-ares).

#include <string>

namespace vantel {

// dlopen by soname, RTLD_NOW | RTLD_LOCAL, never closed: the library stays
// for the rest of the run. Throws std::runtime_error "<what> could not be
// loaded: <reason>".
void* open_shared_library(const char* soname, const std::string& what);

// The address of `symbol` in a library opened above. Throws
// std::runtime_error "<what> <soname> lacks <symbol>".
void* shared_library_symbol(void* handle, const char* soname, const char* symbol, const std::string& what);

}  // namespace vantel
