/*
 * Wraps dlopen and dlsym so that a failure becomes an exception naming what is missing.
 */
#include "lib/transport/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace vantel {

void* open_shared_library(const char* soname, const std::string& what) {
    // RTLD_NOW resolves the library's functions here, so an unresolved one fails this call instead
    // of a later one in the middle of a run.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error(what + " could not be loaded: " + (reason != nullptr ? reason : soname));
    }
    return handle;
}

void* shared_library_symbol(void* handle, const char* soname, const char* symbol, const std::string& what) {
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        throw std::runtime_error(what + " " + soname + " lacks " + symbol);
    }
    return address;
}

}  // namespace vantel
