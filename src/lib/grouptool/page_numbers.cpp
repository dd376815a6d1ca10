/*
 * Turns text cut from monitoring pages into numbers and refuses, with an exception quoting the
 * caller's original text, whatever is not a number as a whole. Integers go through
 * parse_whole_number, fractions through std::from_chars once outer blanks and one plus sign are
 * off.
 */
#include "lib/grouptool/page_numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "lib/arg_parser/conversion.h"

namespace vantel {

namespace {

std::string_view trimmed(std::string_view text) {
    // std::isspace is undefined for negative values, which a plain char holding a non-ASCII byte
    // may have.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::int64_t page_integer(std::string_view text) {
    if (const auto value = parse_whole_number(std::string(text))) {
        return *value;
    }
    throw std::runtime_error("invalid integer '" + std::string(text) + "'");
}

double page_fraction(std::string_view text) {
    std::string_view digits = trimmed(text);
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);  // from_chars takes only a minus sign
    }
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Comparing the end refuses "12.5x"; isfinite refuses "inf" and "nan", which from_chars
    // accepts.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
        throw std::runtime_error("invalid number '" + std::string(text) + "'");
    }
    return value;
}

RE2::Options across_lines() {
    RE2::Options options;
    options.set_dot_nl(true);
    return options;
}

}  // namespace vantel
