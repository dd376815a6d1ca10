#pragma once

// Included ahead of every source of the fuzz build. clang 14 lacks the
// builtin that the standard library's std::source_location needs, so the
// library leaves it out; the older form has the same members and takes its
// place in this build only.

#include <version>

#if !defined(__cpp_lib_source_location)
#include <experimental/source_location>
namespace std {
using source_location = std::experimental::source_location;
}
#endif
