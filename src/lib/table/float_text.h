#pragma once

#include <string>

namespace vantel::table {

// Shortest decimal text that reads back as the same double, always with a
// fractional part in positional form ("10.0", "0.25") and in exponent form
// with a sign and at least two exponent digits below 1e-4 or from 1e16 on
// ("1e-05", "1e+16"). Non-finite values print as "inf", "-inf" and "nan".
void append_float_text(std::string& out, double value);
std::string float_text(double value);

}  // namespace vantel::table
