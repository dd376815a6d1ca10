/*
 * Checks the error texts for a missing library and a missing symbol, and one successful lookup,
 * against the C library of a glibc system.
 */
#include "lib/transport/shared_library.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vantel {
namespace {

// Returns the message of the failure, or a text that matches no expected one when nothing was
// thrown.
std::string failure_of(void (*attempt)()) {
    try {
        attempt();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

TEST(SharedLibrary, FailuresNameTheLibraryAndWhatIsMissing) {
    // rfind with position 0 tests for a prefix, because the loader words the rest.
    EXPECT_EQ(failure_of([] { open_shared_library("libvantel-no-such.so.1", "test library"); })
                  .rfind("test library could not be loaded: libvantel-no-such.so.1", 0),
              0u);
    EXPECT_EQ(failure_of([] {
                  void* libc = open_shared_library("libc.so.6", "C library");
                  shared_library_symbol(libc, "libc.so.6", "vantel_no_such_symbol", "C library");
              }),
              "C library libc.so.6 lacks vantel_no_such_symbol");
    void* libc = open_shared_library("libc.so.6", "C library");
    EXPECT_NE(shared_library_symbol(libc, "libc.so.6", "strlen", "C library"), nullptr);
}

}  // namespace
}  // namespace vantel
