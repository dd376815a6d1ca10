#include "lib/transport/lazy_libraries.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

#include "lib/transport/shared_library.h"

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

// Fills every slot, or throws and leaves them all empty.
void fill_slots() {
    if (&vantel_lazy_symbol_count == nullptr) {
        return;
    }
    std::vector<void*> handles;
    for (std::size_t i = 0; i < vantel_lazy_library_count; ++i) {
        handles.push_back(open_shared_library(vantel_lazy_library_names[i], "library"));
    }
    std::vector<void*> addresses;
    for (std::size_t i = 0; i < vantel_lazy_symbol_count; ++i) {
        const unsigned library = vantel_lazy_symbol_library[i];
        addresses.push_back(shared_library_symbol(handles[library], vantel_lazy_library_names[library],
                                                  vantel_lazy_symbol_names[i], "library"));
    }
    for (std::size_t i = 0; i < vantel_lazy_symbol_count; ++i) {
        __atomic_store_n(&vantel_lazy_slots[i], addresses[i], __ATOMIC_RELEASE);
    }
}

// A load that throws leaves the flag unset, so a later call tries again.
std::once_flag loaded;

}  // namespace

void load_lazy_libraries() {
    std::call_once(loaded, fill_slots);
}

}  // namespace vantel

// Entered from a stub whose slot is still empty: a library call made before
// load_lazy_libraries() ran. Nothing can be thrown through the C code that
// made the call, so a library that cannot be loaded ends the run here.
extern "C" void vantel_lazy_libraries_resolve() {
    try {
        vantel::load_lazy_libraries();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ERROR: %s\n", error.what());
        std::abort();
    }
}
