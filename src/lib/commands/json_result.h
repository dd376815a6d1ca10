#pragma once

#include <iostream>
#include <optional>
#include <string>

namespace vantel {

// JSON string literal with non-ASCII characters escaped as \uXXXX.
std::string json_quote(const std::string& text);

// Writes the status record {"status": ..., "description": ...} as one compact
// line: members separated by ", ", keys followed by ": ".
void print_json_result(const std::string& status, const std::optional<std::string>& description = std::nullopt,
                       std::ostream& out = std::cout);

}  // namespace vantel
