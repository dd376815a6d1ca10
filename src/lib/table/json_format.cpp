#include <charconv>
#include <cmath>

#include "lib/table/float_text.h"
#include "lib/table/out_buffer.h"
#include "lib/table/table_formats.h"
#include "lib/table/utf8.h"

namespace vantel::table {

namespace {

void append_u_escape(std::string& out, unsigned value) {
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hex[(value >> shift) & 0xF];
    }
}

// JSON string with everything outside printable ASCII escaped; characters
// beyond the basic plane become surrogate pairs.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Most texts are plain printable ASCII: copy such runs whole.
        const std::size_t run_start = pos;
        while (pos < text.size() && text[pos] >= 0x20 && text[pos] < 0x7F && text[pos] != '"' && text[pos] != '\\') {
            ++pos;
        }
        out.append(text.data() + run_start, pos - run_start);
        if (pos == text.size()) {
            break;
        }
        const char c = text[pos];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++pos;
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                ++pos;
                continue;
            case '\r':
                out += "\\r";
                ++pos;
                continue;
            case '\t':
                out += "\\t";
                ++pos;
                continue;
            case '\b':
                out += "\\b";
                ++pos;
                continue;
            case '\f':
                out += "\\f";
                ++pos;
                continue;
            default:
                break;
        }
        const char32_t cp = utf8_next(text, pos);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            append_u_escape(out, 0xD800 + (v >> 10));
            append_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
            append_u_escape(out, cp);
        }
    }
    out += '"';
}

void append_json_value(std::string& out, const Cell& cell) {
    switch (cell.index()) {
        case 0:
            out += "null";
            break;
        case 1:
            out += std::get<bool>(cell) ? "true" : "false";
            break;
        case 4: {
            // JSON has no literal for infinities and NaN.
            const double d = std::get<double>(cell);
            if (std::isfinite(d)) {
                append_float_text(out, d);
            } else {
                out += "null";
            }
            break;
        }
        case 5:
            append_json_string(out, std::get<std::string>(cell));
            break;
        default:
            append_cell_text(out, cell);
            break;
    }
}

}  // namespace

JsonWriter::JsonWriter(const std::vector<std::string>& columns, std::ostream& out) : buffer_(out) {
    // Keys are the same for every row: escape them once.
    keys_.resize(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        keys_[i] = "    ";
        append_json_string(keys_[i], columns[i]);
        keys_[i] += ": ";
    }
}

void JsonWriter::add(const Row& row) {
    std::string& text = buffer_.text();
    text += rows_ == 0 ? "[\n" : ",\n";
    ++rows_;
    if (keys_.empty()) {
        text += "  {}";
        return;
    }
    text += "  {\n";
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i > 0) {
            text += ",\n";
        }
        text += keys_[i];
        append_json_value(text, row.entries[i].second);
    }
    text += "\n  }";
    buffer_.maybe_flush();
}

void JsonWriter::finish() {
    buffer_.text() += rows_ == 0 ? "[]" : "\n]";
    buffer_.flush();
}

void write_json(const Rows& rows, const std::vector<std::string>& columns, std::ostream& out) {
    JsonWriter writer(columns, out);
    for (const auto& row : rows) {
        writer.add(row);
    }
    writer.finish();
}

}  // namespace vantel::table
