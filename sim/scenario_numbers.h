// Numbers in a scenario file: ids, counts and times are whole numbers within
// their field's range; anything else (a sign, a fraction, a value past the
// field's width) is refused with where it was found, never wrapped.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

// An object key naming a 32-bit id: decimal digits only.
uint32_t parse_id(const std::string& text, const std::string& where);

// A non-negative JSON integer, or its decimal text, that fits 64 bits.
uint64_t parse_u64(const nlohmann::json& value, const std::string& where);

// A non-negative JSON integer that fits 32 bits.
uint32_t parse_u32(const nlohmann::json& value, const std::string& where);

}  // namespace sim
