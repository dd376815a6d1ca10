#pragma once

// Values of a node's JSON answers as table cells and as the text they
// print with.

#include <string>

#include <nlohmann/json.hpp>

#include "lib/table/cell.h"

namespace vantel {

// Scalars keep their kind (text, number, boolean, null); arrays and objects
// become their compact JSON text.
table::Cell json_cell(const nlohmann::json& value);

// The printed form of a member: booleans "True"/"False", numbers in
// decimal, texts as they are, null "None".
std::string json_value_text(const nlohmann::json& value);

}  // namespace vantel
