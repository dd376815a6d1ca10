#pragma once

#include <cstdint>
#include <string>

namespace vantel {

// number / divisor with 2 decimals below 10, 1 below 100, none above;
// "00" decimals are dropped, integer digits grouped by apostrophes, then the
// suffix: bytes_to_string(1536, 1024, " kiB") == "1.50 kiB".
std::string bytes_to_string(double number, double divisor, const std::string& suffix);

// Size in GiB without a suffix: 5 TiB -> "5'120".
std::string gib_string(double number);

// Size in the largest binary unit that the number strictly exceeds:
// 1024 -> "1'024", 1025 -> "1 kiB", 15 GiB -> "15.0 GiB".
std::string bytes_string(double number);

inline std::string gib_string(std::uint64_t number) { return gib_string(static_cast<double>(number)); }
inline std::string bytes_string(std::uint64_t number) { return bytes_string(static_cast<double>(number)); }

}  // namespace vantel
