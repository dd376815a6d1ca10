/*
 * Turns a count of bytes into short readable text. Both bytes_string, which picks a unit, and
 * gib_string, which fixes it to GiB, hand over to bytes_to_string. That divides, chooses the
 * decimals, prints the value, then takes the text apart to group the integer digits.
 */
#include "lib/common/bytes_format.h"

#include <array>
#include <cstdio>
#include <utility>

namespace vantel {

namespace {

std::string group_thousands(const std::string& digits) {
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A mark goes in where the digits still to come are a multiple of three: in "1234567" that
        // is at i = 1 and i = 4.
        if (i > 0 && (n - i) % 3 == 0) {
            out += '\'';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string bytes_to_string(double number, double divisor, const std::string& suffix) {
    const double value = number / divisor;
    const double magnitude = value < 0 ? -value : value;
    // Chosen before rounding, so 99.96 keeps one decimal and prints as "100.0".
    const int decimals = magnitude < 10 ? 2 : magnitude < 100 ? 1 : 0;

    std::array<char, 400> buf{};
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, value);
    std::string text(buf.data());

    std::string sign;
    // With the sign left on, "-123456" would be grouped as "-'123'456".
    if (!text.empty() && text[0] == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    std::string integer = text;
    std::string fraction;
    if (const auto dot = text.find('.'); dot != std::string::npos) {
        integer = text.substr(0, dot);
        fraction = text.substr(dot + 1);
    }

    std::string out = sign + group_thousands(integer);
    if (!fraction.empty() && fraction != "00") {
        out += '.';
        out += fraction;
    }
    return out + suffix;
}

std::string gib_string(double number) {
    return bytes_to_string(number, 1073741824.0, "");
}

std::string bytes_string(double number) {
    static const std::array<std::pair<double, const char*>, 5> units{{
        {1125899906842624.0, " PiB"},
        {1099511627776.0, " TiB"},
        {1073741824.0, " GiB"},
        {1048576.0, " MiB"},
        {1024.0, " kiB"},
    }};
    // Units run from largest to smallest, so the first match wins.
    for (const auto& [size, suffix] : units) {
        if (number > size) {
            return bytes_to_string(number, size, suffix);
        }
    }
    return bytes_to_string(number, 1.0, "");
}

}  // namespace vantel
