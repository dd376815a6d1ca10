/*
 * Turns a double into text by taking the shortest scientific digits from std::to_chars, splitting
 * them into sign, digits and exponent, and laying them out again in positional or exponent form.
 * The core writes into a caller's buffer without a terminating NUL, and the string versions wrap
 * it.
 */
#include "lib/table/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vantel::table {

namespace {

char* put(char* out, const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    return out + size;
}

char* put_zeros(char* out, std::size_t count) {
    std::memset(out, '0', count);
    return out + count;
}

}  // namespace

char* write_float_text(char* out, double value) {
    if (std::isnan(value)) {
        return put(out, "nan", 3);
    }
    if (std::isinf(value)) {
        return value < 0 ? put(out, "-inf", 4) : put(out, "inf", 3);
    }

    // Shortest round-trip digits in scientific form, e.g. "-2.5e-01".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::size_t pos = 0;
    if (sci[pos] == '-') {
        *out++ = '-';
        ++pos;
    }
    const std::size_t e_pos = sci.find('e');
    // At most 17 significant digits.
    char digits[24];
    std::size_t ndigits = 0;
    for (std::size_t i = pos; i < e_pos; ++i) {
        if (sci[i] != '.') {
            digits[ndigits++] = sci[i];
        }
    }
    int exponent = 0;
    // std::from_chars accepts a minus sign but not a plus, so the plus of "e+16" is stepped over.
    std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

    if (exponent < -4 || exponent >= 16) {
        *out++ = digits[0];
        if (ndigits > 1) {
            *out++ = '.';
            out = put(out, digits + 1, ndigits - 1);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int mag = std::abs(exponent);
        if (mag < 10) {
            *out++ = '0';
        }
        return std::to_chars(out, out + 4, mag).ptr;
    }
    if (exponent < 0) {
        out = put(out, "0.", 2);
        // 2.5e-03 has exponent -3: two zeros follow "0.", then the digits 25, giving 0.0025.
        out = put_zeros(out, static_cast<std::size_t>(-exponent - 1));
        return put(out, digits, ndigits);
    }
    const auto int_digits = static_cast<std::size_t>(exponent + 1);
    // 1.5e+03 needs four integer digits and has two, so two zeros and ".0" make 1500.0. Zero comes
    // this way too, as 0.0.
    if (ndigits <= int_digits) {
        out = put(out, digits, ndigits);
        out = put_zeros(out, int_digits - ndigits);
        return put(out, ".0", 2);
    }
    out = put(out, digits, int_digits);
    *out++ = '.';
    return put(out, digits + int_digits, ndigits - int_digits);
}

void append_float_text(std::string& out, double value) {
    // The longest text is 24 characters: a sign, 17 digits, a point and an exponent such as e-308.
    char text[kFloatTextMax];
    out.append(text, write_float_text(text, value));
}

std::string float_text(double value) {
    std::string out;
    append_float_text(out, value);
    return out;
}

}  // namespace vantel::table
