/*
 * Builds one-line JSON status records as plain text. print_json_result frames the members and
 * passes each value through json_quote, whose result is pure ASCII: control characters and
 * everything above 0x7F leave as escapes, numeric ones made by append_escape.
 */
#include "lib/commands/json_result.h"

#include <cstdio>

namespace vantel {

namespace {

// Appends \uXXXX for one UTF-16 code unit.
void append_escape(std::string& out, unsigned unit) {
    // Six characters and the terminating zero take 7 of the 8 bytes; the mask holds the value to
    // four hex digits.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit & 0xFFFFu);
    out += buffer;
}

}  // namespace

std::string json_quote(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20) {
                        append_escape(out, c);
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // Decode one UTF-8 sequence; a broken one is kept as its lead byte.
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        unsigned code = length == 4 ? (c & 0x07) : length == 3 ? (c & 0x0F) : length == 2 ? (c & 0x1F) : c;
        // A sequence that would run past the end is cut to its lead byte, so the loop below cannot
        // read beyond the text.
        if (i + length > text.size()) {
            length = 1;
            code = c;
        }
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            append_escape(out, 0xD800 + (code >> 10));
            append_escape(out, 0xDC00 + (code & 0x3FF));
        } else {
            append_escape(out, code);
        }
        i += length;
    }
    return out + "\"";
}

void print_json_result(const std::string& status, const std::optional<std::string>& description,
                       std::ostream& out) {
    out << "{\"status\": " << json_quote(status);
    if (description) {
        out << ", \"description\": " << json_quote(*description);
    }
    out << "}\n";
    out.flush();
}

}  // namespace vantel
