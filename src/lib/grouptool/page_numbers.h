#pragma once

// Reading the text of the nodes' monitoring pages: numbers, and the options
// of the patterns that read it.

#include <cstdint>
#include <string>
#include <string_view>

#include <re2/re2.h>

namespace vantel {

// A decimal whole number (blanks around allowed); throws std::runtime_error
// "invalid integer '<text>'" otherwise.
std::int64_t page_integer(std::string_view text);

// A decimal fraction such as "12.5" or "1e3" (blanks around allowed);
// throws std::runtime_error "invalid number '<text>'" otherwise.
double page_fraction(std::string_view text);

// Pattern options under which "." also matches a line break.
RE2::Options across_lines();

}  // namespace vantel
