#pragma once

#include <cstddef>
#include <string>

namespace vantel::table {

// Shortest decimal text that reads back as the same double, always with a
// fractional part in positional form ("10.0", "0.25") and in exponent form
// with a sign and at least two exponent digits below 1e-4 or from 1e16 on
// ("1e-05", "1e+16"). Non-finite values print as "inf", "-inf" and "nan".
void append_float_text(std::string& out, double value);
std::string float_text(double value);

// The same text written at `out`, which has room for kFloatTextMax
// characters; returns the end of what was written.
inline constexpr std::size_t kFloatTextMax = 32;
char* write_float_text(char* out, double value);

}  // namespace vantel::table
