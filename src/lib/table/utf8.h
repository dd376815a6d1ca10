#pragma once

#include <cstddef>
#include <string_view>

namespace vantel::table {

// Number of characters (code points) of UTF-8 text: every byte that does not
// continue a multi-byte sequence starts one.
std::size_t utf8_length(std::string_view text);

// Decodes the code point starting at text[pos] and advances pos past it.
// A malformed sequence yields U+FFFD and skips one byte.
char32_t utf8_next(std::string_view text, std::size_t& pos);

}  // namespace vantel::table
