/*
 * Turns scenario text and JSON values into unsigned numbers of fixed width, or throws
 * std::invalid_argument whose message starts with the caller's description of the place.
 */
#include "sim/scenario_numbers.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

namespace sim {

namespace {

// Decimal digits only: from_chars takes no blank, sign or fraction.
template <typename Number>
std::optional<Number> whole_number(const std::string& text) {
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12a" stops at the a, and 4294967296 read as a 32-bit id
    // sets the error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

uint32_t parse_id(const std::string& text, const std::string& where) {
    if (const auto value = whole_number<uint32_t>(text)) return *value;
    throw std::invalid_argument(where + ": not an id: '" + text + "'");
}

uint64_t parse_u64(const nlohmann::json& value, const std::string& where) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_string()) {
        if (const auto number = whole_number<uint64_t>(value.get_ref<const std::string&>())) return *number;
    }
    throw std::invalid_argument(where + ": not an unsigned number");
}

uint32_t parse_u32(const nlohmann::json& value, const std::string& where) {
    // Compared at 64 bits before narrowing, because a bare cast would turn 4294967296 into 0.
    if (value.is_number_unsigned() && value.get<uint64_t>() <= std::numeric_limits<uint32_t>::max())
        return static_cast<uint32_t>(value.get<uint64_t>());
    throw std::invalid_argument(where + ": not an unsigned 32-bit number");
}

}  // namespace sim
