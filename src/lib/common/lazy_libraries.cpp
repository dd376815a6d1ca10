#include "lib/common/lazy_libraries.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

// Written by the build next to the stubs; absent where the libraries are
// linked the usual way.
extern "C" {
extern const std::size_t vantel_lazy_library_count __attribute__((weak));
extern const char* const vantel_lazy_library_names[] __attribute__((weak));
extern const std::size_t vantel_lazy_symbol_count __attribute__((weak));
extern const char* const vantel_lazy_symbol_names[] __attribute__((weak));
extern const unsigned char vantel_lazy_symbol_library[] __attribute__((weak));
extern void* vantel_lazy_slots[] __attribute__((weak));
}

namespace vantel {

namespace {

std::mutex load_mutex;
bool loaded = false;

// Fills every slot; on failure leaves them all empty and returns why.
std::string load_locked() {
    if (loaded || &vantel_lazy_symbol_count == nullptr) {
        return {};
    }
    std::vector<void*> handles;
    for (std::size_t i = 0; i < vantel_lazy_library_count; ++i) {
        // Never closed: the libraries stay for the rest of the run.
        void* handle = dlopen(vantel_lazy_library_names[i], RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = dlerror();
            return std::string("library could not be loaded: ") +
                   (reason != nullptr ? reason : vantel_lazy_library_names[i]);
        }
        handles.push_back(handle);
    }
    std::vector<void*> addresses(vantel_lazy_symbol_count);
    for (std::size_t i = 0; i < vantel_lazy_symbol_count; ++i) {
        const unsigned library = vantel_lazy_symbol_library[i];
        addresses[i] = dlsym(handles[library], vantel_lazy_symbol_names[i]);
        if (addresses[i] == nullptr) {
            return std::string("library ") + vantel_lazy_library_names[library] + " lacks " +
                   vantel_lazy_symbol_names[i];
        }
    }
    for (std::size_t i = 0; i < vantel_lazy_symbol_count; ++i) {
        __atomic_store_n(&vantel_lazy_slots[i], addresses[i], __ATOMIC_RELEASE);
    }
    loaded = true;
    return {};
}

}  // namespace

void load_lazy_libraries() {
    const std::lock_guard lock(load_mutex);
    const std::string failure = load_locked();
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
}

}  // namespace vantel

// Entered from a stub whose slot is still empty: a library call made before
// load_lazy_libraries() ran. Nothing can be thrown through the C code that
// made the call, so a library that cannot be loaded ends the run here.
extern "C" void vantel_lazy_libraries_resolve() {
    std::string failure;
    {
        const std::lock_guard lock(vantel::load_mutex);
        failure = vantel::load_locked();
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "ERROR: %s\n", failure.c_str());
        std::abort();
    }
}
