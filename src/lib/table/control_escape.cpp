#include "lib/table/control_escape.h"

#include <cstdint>
#include <cstring>

#include "lib/table/utf8.h"

namespace vantel::table {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 0x0F];
}

bool is_ascii_control(unsigned char byte, LineFeeds line_feeds) {
    if (byte == '\n') {
        return line_feeds == LineFeeds::Escape;
    }
    return byte < 0x20 || byte == 0x7F;
}

// Bytes a UTF-8 sequence with this lead byte holds; 0 for a byte that
// cannot start one.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

}  // namespace

void append_control_escaped(std::string& out, std::string_view text, LineFeeds line_feeds) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (is_ascii_control(byte, line_feeds)) {
                append_byte_escape(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t code_point = utf8_next(text, pos);
        // The decoder steps over a malformed byte alone, and a well-formed
        // replacement character takes three bytes.
        const bool malformed = pos - start == 1;
        if (malformed || (code_point >= 0x80 && code_point <= 0x9F)) {
            for (std::size_t i = start; i < pos; ++i) {
                append_byte_escape(out, static_cast<unsigned char>(text[i]));
            }
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
}

std::string escape_controls(std::string_view text, LineFeeds line_feeds) {
    std::string out;
    out.reserve(text.size());
    append_control_escaped(out, text, line_feeds);
    return out;
}

bool needs_control_escape(std::string_view text, LineFeeds line_feeds) {
    // Eight bytes at a time while they are all printable ASCII, the common
    // case of every table cell: a byte below 0x20 borrows into its top bit
    // in `x - 0x20..` (where x's own top bit is clear), a byte of 0x7F or
    // more has its top bit set in `x + 0x01..` or in x.
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    std::size_t pos = 0;
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + pos, sizeof x);
        if ((((x - ones * 0x20) & ~x) | (x + ones) | x) & tops) {
            break;
        }
    }
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (is_ascii_control(byte, line_feeds)) {
                return true;
            }
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        const char32_t code_point = utf8_next(text, pos);
        if (pos - start == 1 || (code_point >= 0x80 && code_point <= 0x9F)) {
            return true;
        }
    }
    return false;
}

std::size_t unfinished_utf8_tail(std::string_view text) {
    // A lead byte among the last three bytes, followed only by continuation
    // bytes, and fewer of them than its sequence needs.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;
        }
        const std::size_t length = sequence_length(byte);
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace vantel::table
