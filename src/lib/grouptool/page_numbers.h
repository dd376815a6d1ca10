#pragma once

// Numbers written in the text of the nodes' monitoring pages.

#include <cstdint>
#include <string>
#include <string_view>

namespace vantel {

// A decimal whole number (blanks around allowed); throws std::runtime_error
// "invalid integer '<text>'" otherwise.
std::int64_t page_integer(std::string_view text);

// A decimal fraction such as "12.5" or "1e3" (blanks around allowed);
// throws std::runtime_error "invalid number '<text>'" otherwise.
double page_fraction(std::string_view text);

}  // namespace vantel
