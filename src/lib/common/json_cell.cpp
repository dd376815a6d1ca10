/*
 * Turns JSON values into table cells by their stored type, and into printed text by way of those
 * cells.
 */
#include "lib/common/json_cell.h"

namespace vantel {

table::Cell json_cell(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return table::Null{};
        case nlohmann::json::value_t::boolean:
            return value.get<bool>();
        case nlohmann::json::value_t::number_integer:
            return value.get<std::int64_t>();
        // Kept apart from signed integers so that values above the int64 range survive.
        case nlohmann::json::value_t::number_unsigned:
            return value.get<std::uint64_t>();
        case nlohmann::json::value_t::number_float:
            return value.get<double>();
        case nlohmann::json::value_t::string:
            return value.get<std::string>();
        default:
            return value.dump();
    }
}

std::string json_value_text(const nlohmann::json& value) {
    // Null is handled before the cell conversion, so its text here does not depend on how tables
    // print an empty cell.
    return value.is_null() ? "None" : table::cell_text(json_cell(value));
}

}  // namespace vantel
