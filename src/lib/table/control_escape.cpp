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

namespace {

// The high bit of each byte of the word that is not printable ASCII: a
// byte below 0x20 borrows into its top bit in `x - 0x20..` (where x's own
// top bit is clear), a byte of 0x7F or more has its top bit set in
// `x + 0x01..` or in x. Other high bits may be set where such a byte is;
// none is where none is.
std::uint64_t unprintable_bytes(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t tops = 0x8080808080808080ULL;
    return (((x - ones * 0x20) & ~x) | (x + ones) | x) & tops;
}

template <class Word>
Word load(const char* p) {
    Word v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

bool is_printable_ascii(std::string_view text) {
    const char* p = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
        std::uint64_t bad = 0;
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            bad |= unprintable_bytes(load<std::uint64_t>(p + at));
        }
        return (bad | unprintable_bytes(load<std::uint64_t>(p + size - 8))) == 0;
    }
    if (size >= 4) {
        return unprintable_bytes(load<std::uint32_t>(p) | std::uint64_t{load<std::uint32_t>(p + size - 4)} << 32) == 0;
    }
    if (size == 0) {
        return true;
    }
    // One to three bytes: the first, middle and last cover them all; the
    // other five bytes of the word are plain letters.
    const std::uint64_t word = 0x6161616161000000ULL | std::uint64_t{static_cast<unsigned char>(p[0])} |
                               std::uint64_t{static_cast<unsigned char>(p[size / 2])} << 8 |
                               std::uint64_t{static_cast<unsigned char>(p[size - 1])} << 16;
    return unprintable_bytes(word) == 0;
}

bool needs_control_escape(std::string_view text, LineFeeds line_feeds) {
    if (is_printable_ascii(text)) {
        return false;
    }
    // Eight bytes at a time up to the first byte that is not printable.
    std::size_t pos = 0;
    while (pos + 8 <= text.size() && unprintable_bytes(load<std::uint64_t>(text.data() + pos)) == 0) {
        pos += 8;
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
