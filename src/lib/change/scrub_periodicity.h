#pragma once

// Scrub periodicity as typed: "disable", or NdNhNmNs with every part optional.

#include <cstdint>
#include <string>

namespace vantel {

// Seconds; "disable" and the empty text are 0. Throws a general error
// "Incorrect scrub periodicity format %s" for any other text, and one that
// names the text when the total does not fit the setting.
std::uint64_t parse_scrub_periodicity(const std::string& text);

}  // namespace vantel
