/*
 * Turns a duration text into seconds: a regular expression takes out up to four runs of digits,
 * and add_part multiplies each by its unit and adds it to one running total.
 */
#include "lib/change/scrub_periodicity.h"

#include <re2/re2.h>

#include <charconv>
#include <limits>

#include "lib/commands/errors.h"

namespace vantel {

namespace {

[[noreturn]] void too_large(const std::string& text) {
    throw GeneralError("Scrub periodicity " + text + " is too large");
}

// part * unit added to total, refusing anything beyond 64 bits.
void add_part(std::uint64_t& total, const std::string& digits, std::uint64_t unit, const std::string& text) {
    // A part missing from the text arrives as an empty capture and adds nothing.
    if (digits.empty()) {
        return;
    }
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) {
        too_large(text);
    }
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Unsigned arithmetic would wrap unnoticed, so the limits are tested by dividing and
    // subtracting. The order matters: value * unit in the second test cannot overflow once the
    // first has passed.
    if (value > max / unit || total > max - value * unit) {
        too_large(text);
    }
    total += value * unit;
}

}  // namespace

std::uint64_t parse_scrub_periodicity(const std::string& text) {
    if (text == "disable") {
        return 0;
    }
    // The parts are optional but their order is fixed, so the empty text matches and "2h1d" does
    // not. Being static, the pattern is compiled once, on first use.
    static const RE2 pattern(R"((?:(\d+)d)?(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s)?)");
    std::string days, hours, minutes, seconds;
    if (!RE2::FullMatch(text, pattern, &days, &hours, &minutes, &seconds)) {
        throw GeneralError("Incorrect scrub periodicity format " + text);
    }
    std::uint64_t total = 0;
    add_part(total, days, 86400, text);
    add_part(total, hours, 3600, text);
    add_part(total, minutes, 60, text);
    add_part(total, seconds, 1, text);
    return total;
}

}  // namespace vantel
