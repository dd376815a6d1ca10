#include "lib/arg_parser/conversion.h"

#include <cctype>
#include <cstdio>
#include <limits>

#include "lib/common/replacing_file.h"

namespace vantel {

std::string conversion_display_name(Conversion type) {
    switch (type) {
        case Conversion::Integer:
            return "integer";
        case Conversion::ReadTextFile:
        case Conversion::WriteBinaryFile:
            return "file";
        case Conversion::None:
        case Conversion::Text:
            break;
    }
    return "text";
}

std::optional<std::int64_t> parse_whole_number(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) {
        return std::nullopt;
    }
    // Magnitude accumulates as unsigned so that the smallest value fits.
    unsigned long long magnitude = 0;
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1
                 : static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    bool previous_digit = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        if (c == '_') {
            // Only single underscores between two digits.
            if (!previous_digit || i + 1 == end || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
                return std::nullopt;
            }
            previous_digit = false;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        const unsigned digit = static_cast<unsigned>(c - '0');
        if (magnitude > (limit - digit) / 10) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + digit;
        previous_digit = true;
    }
    if (negative) {
        return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
    }
    return static_cast<std::int64_t>(magnitude);
}

namespace {

std::optional<Value> open_file(const std::string& path, const char* mode) {
    std::FILE* file = std::fopen(path.c_str(), mode);
    if (!file) {
        return std::nullopt;
    }
    return Value(FileArg{path, std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); })});
}

// The new content goes beside the path and replaces the old only when the
// command finishes it; a path that is no regular file is written in place.
// Either way the path is checked here, so that one that cannot be written
// is an argument error.
std::optional<Value> open_replacing_file(const std::string& path) {
    if (!ReplacingFile::suits(path)) {
        return open_file(path, "wb");
    }
    std::shared_ptr<ReplacingFile> replacing;
    try {
        replacing = std::make_shared<ReplacingFile>(path);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    return Value(FileArg{path, std::shared_ptr<std::FILE>(replacing, replacing->file()), replacing});
}

}  // namespace

std::optional<Value> convert_value(Conversion type, const std::string& raw) {
    switch (type) {
        case Conversion::None:
        case Conversion::Text:
            return Value(raw);
        case Conversion::Integer:
            if (auto number = parse_whole_number(raw)) {
                return Value(static_cast<long long>(*number));
            }
            return std::nullopt;
        case Conversion::ReadTextFile:
            return open_file(raw, "r");
        case Conversion::WriteBinaryFile:
            if (raw == "-") {
                // Standard output is shared with the rest of the program: never closed here.
                return Value(FileArg{raw, std::shared_ptr<std::FILE>(stdout, [](std::FILE*) {})});
            }
            return open_replacing_file(raw);
    }
    return std::nullopt;
}

}  // namespace vantel
