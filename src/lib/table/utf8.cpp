/*
 * Counts and decodes UTF-8 without reporting errors. The count looks only at byte patterns, while
 * the decoder checks each sequence and moves pos forward at least one byte, so a loop that runs
 * while pos is below the size ends.
 */
#include "lib/table/utf8.h"

namespace vantel::table {

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

char32_t utf8_next(std::string_view text, std::size_t& pos) {
    constexpr char32_t replacement = 0xFFFD;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return replacement;
    }
    // With pos 0 and a three-byte lead, extra is 2: a size of 3 passes, a size of 2 is cut short.
    if (pos + extra >= text.size()) {
        ++pos;
        return replacement;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return replacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return replacement;
    }
    pos += extra + 1;
    return cp;
}

}  // namespace vantel::table
