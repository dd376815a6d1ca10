// The members of a JSON object as raw text, without building a document:
// a scenario's base configuration runs to hundreds of megabytes on a big
// cluster and goes straight to the protobuf parser.
#pragma once

#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace sim {

// Key (its text between the quotes, as written) and raw value text of each
// member of the object `text` holds, in order. Throws std::invalid_argument
// when `text` is not one JSON object; the values themselves are only
// delimited here, so a malformed value is left to whoever parses it.
std::vector<std::pair<std::string, std::string_view>> object_members(std::string_view text);

}  // namespace sim
