/*
 * Builds the query string in one pass: each pair is appended to a shared output string, with its
 * key and value escaped byte by byte.
 */
#include "lib/transport/url.h"

namespace vantel {

namespace {

void append_encoded(std::string& out, const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        // The unsigned cast keeps bytes above 0x7F from turning negative where char is signed,
        // which would make byte >> 4 index outside kHex.
        const auto byte = static_cast<unsigned char>(ch);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || byte == '_' || byte == '.' || byte == '-' ||
                                byte == '~';
        if (unreserved) {
            out += ch;
        } else if (byte == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first: a comma is 0x2C, giving kHex[2] and kHex[12], so "%2C".
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
}

}  // namespace

std::string form_urlencode(const UrlParams& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) {
            out += '&';
        }
        append_encoded(out, key);
        out += '=';
        append_encoded(out, value);
    }
    return out;
}

}  // namespace vantel
