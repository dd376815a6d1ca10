#pragma once

#include <optional>
#include <string>

#include "lib/arg_parser/arg_parser.h"

namespace vantel {

// Decimal whole number: blanks around are ignored, an optional sign, single
// underscores between digits. Absent when the text is not one (or overflows).
std::optional<std::int64_t> parse_whole_number(const std::string& text);

// Converts one raw text; absent when the conversion fails (including a file
// that cannot be opened).
std::optional<Value> convert_value(Conversion type, const std::string& raw);

}  // namespace vantel
