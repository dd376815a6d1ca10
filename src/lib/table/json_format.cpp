#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lib/table/float_text.h"
#include "lib/table/out_buffer.h"
#include "lib/table/table_formats.h"
#include "lib/table/utf8.h"

namespace vantel::table {

namespace {

// Output is handed to the stream in pieces of about this size.
constexpr std::size_t kFlushSize = 1 << 16;
// Room a value other than a text needs at most: an integer, a fraction, a literal.
constexpr std::size_t kNumberRoom = kFloatTextMax;
// An escaped character takes at most six characters per byte of its UTF-8
// form ("\u0001"; a four-byte character becomes a twelve-character pair).
constexpr std::size_t kEscapedPerByte = 6;

char* put_u_escape(char* out, unsigned value) {
    static constexpr char hex[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4) {
        *out++ = hex[(value >> shift) & 0xF];
    }
    return out;
}

bool plain(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

// The high bit of each of the eight bytes that a JSON string cannot hold as
// it is: below the space, the quote, the backslash, DEL or beyond ASCII
// (other high bits may be set where such a byte is; none is where none is).
std::uint64_t special_bytes(std::uint64_t v) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const auto has_zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
    const std::uint64_t below_space = (v - ones * 0x20) & ~v & highs;
    return (v & highs) | below_space | has_zero_byte(v ^ (ones * '"')) | has_zero_byte(v ^ (ones * '\\')) |
           has_zero_byte(v ^ (ones * 0x7F));
}

bool has_special_byte(std::uint64_t v) { return special_bytes(v) != 0; }

// A word of the text, read or written in one move whatever its alignment.
template <class Word>
Word load(const char* p) {
    Word v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class Word>
void store(char* out, Word v) {
    std::memcpy(out, &v, sizeof v);
}

// Copies the text to `out` and tells whether a JSON string holds all of it
// as it is. Most texts do: they are read and written once, in words that
// overlap rather than byte by byte, and never past either end.
bool copy_if_plain(char* out, const char* text, std::size_t size) {
    if (size >= 8) {
        std::uint64_t special = 0;
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            const std::uint64_t word = load<std::uint64_t>(text + at);
            store(out + at, word);
            special |= special_bytes(word);
        }
        const std::uint64_t last = load<std::uint64_t>(text + size - 8);
        store(out + size - 8, last);
        return (special | special_bytes(last)) == 0;
    }
    if (size >= 4) {
        const std::uint32_t low = load<std::uint32_t>(text);
        const std::uint32_t high = load<std::uint32_t>(text + size - 4);
        store(out, low);
        store(out + size - 4, high);
        return !has_special_byte(low | std::uint64_t{high} << 32);
    }
    if (size == 0) {
        return true;
    }
    // One to three bytes: the first, middle and last cover them all; the
    // other five bytes of the word are plain letters.
    const char first = text[0], middle = text[size / 2], last = text[size - 1];
    out[0] = first;
    out[size / 2] = middle;
    out[size - 1] = last;
    const std::uint64_t word = 0x6161616161000000u | std::uint64_t{static_cast<unsigned char>(first)} |
                               std::uint64_t{static_cast<unsigned char>(middle)} << 8 |
                               std::uint64_t{static_cast<unsigned char>(last)} << 16;
    return !has_special_byte(word);
}

// Copies N bytes in one move of a register's width.
template <std::size_t N>
void move_bytes(char* out, const char* text) {
    char chunk[N];
    std::memcpy(chunk, text, N);
    std::memcpy(out, chunk, N);
}

// Copies a text of any size: the short ones (most cells and keys) in a
// few overlapping moves of 8 or 16 bytes instead of a call.
char* put_text(char* out, const char* text, std::size_t size) {
    if (size >= 16 && size <= 64) {
        for (std::size_t at = 0; at + 16 < size; at += 16) {
            move_bytes<16>(out + at, text + at);
        }
        move_bytes<16>(out + size - 16, text + size - 16);
    } else if (size >= 8 && size < 16) {
        move_bytes<8>(out, text);
        move_bytes<8>(out + size - 8, text + size - 8);
    } else if (size > 0) {
        std::memcpy(out, text, size);
    }
    return out + size;
}

// Length of the run at the start of `text` that a JSON string holds as it is.
std::size_t plain_run(std::string_view text) {
    std::size_t pos = 0;
    while (pos + 8 <= text.size() && !has_special_byte(load<std::uint64_t>(text.data() + pos))) {
        pos += 8;
    }
    while (pos < text.size() && plain(text[pos])) {
        ++pos;
    }
    return pos;
}

// JSON string with everything outside printable ASCII escaped; characters
// beyond the basic plane become surrogate pairs. Needs room for
// 2 + kEscapedPerByte * text.size() characters.
char* put_json_string(char* out, std::string_view text) {
    *out++ = '"';
    if (copy_if_plain(out, text.data(), text.size())) {
        out += text.size();
        *out++ = '"';
        return out;
    }
    // Written again from the start, escaped where it must be.
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t run = plain_run(text.substr(pos));
        out = put_text(out, text.data() + pos, run);
        pos += run;
        if (pos == text.size()) {
            break;
        }
        const char c = text[pos];
        const char* escape = nullptr;
        switch (c) {
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\f':
                escape = "\\f";
                break;
            default:
                break;
        }
        if (escape != nullptr) {
            out = put_bytes(out, std::string_view(escape, 2));
            ++pos;
            continue;
        }
        const char32_t cp = utf8_next(text, pos);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out = put_u_escape(out, 0xD800 + (v >> 10));
            out = put_u_escape(out, 0xDC00 + (v & 0x3FF));
        } else {
            out = put_u_escape(out, cp);
        }
    }
    *out++ = '"';
    return out;
}

std::size_t room_for(const CellRef& cell) {
    return cell.kind == CellRef::Kind::Text ? 2 + kEscapedPerByte * cell.text.size() : kNumberRoom;
}

char* put_json_value(char* out, const CellRef& cell) {
    switch (cell.kind) {
        case CellRef::Kind::Null:
            return put_bytes(out, "null");
        case CellRef::Kind::Bool:
            return put_bytes(out, cell.as_bool() ? "true" : "false");
        case CellRef::Kind::Int:
            return std::to_chars(out, out + kNumberRoom, cell.as_int()).ptr;
        case CellRef::Kind::Uint:
            return std::to_chars(out, out + kNumberRoom, cell.as_uint()).ptr;
        case CellRef::Kind::Double:
            // JSON has no literal for infinities and NaN.
            return std::isfinite(cell.as_double()) ? write_float_text(out, cell.as_double()) : put_bytes(out, "null");
        case CellRef::Kind::Text:
            return put_json_string(out, cell.text);
    }
    return out;
}

}  // namespace

JsonWriter::JsonWriter(const std::vector<std::string>& columns, std::ostream& out)
    : out_(out), prefixes_(columns.size()), cells_(columns.size()) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string& prefix = prefixes_[i].text;
        prefix = i == 0 ? "  {\n    " : ",\n    ";
        const std::size_t key_start = prefix.size();
        prefix.resize(key_start + 2 + kEscapedPerByte * columns[i].size());
        char* end = put_json_string(prefix.data() + key_start, columns[i]);
        prefix.resize(static_cast<std::size_t>(end - prefix.data()));
        prefix += ": ";
        prefixes_[i].size = prefix.size();
        if (prefix.size() < kPrefixSlot) {
            prefix.resize(kPrefixSlot);
        }
    }
}

JsonWriter::~JsonWriter() { flush(); }

char* JsonWriter::room(std::size_t size) {
    if (capacity_ - size_ < size) {
        flush();
        if (capacity_ < size) {
            capacity_ = std::max(size, kFlushSize + 4096);
            text_ = std::make_unique_for_overwrite<char[]>(capacity_);
        }
    }
    return text_.get() + size_;
}

void JsonWriter::flush() {
    if (size_ > 0) {
        out_.write(text_.get(), static_cast<std::streamsize>(size_));
        size_ = 0;
    }
}

void JsonWriter::add(const Row& row) {
    view_row(row, cells_);
    add(cells_);
}

void JsonWriter::add(std::span<const CellRef> cells) {
    char* out = room(2 + 4);
    out = put_bytes(out, rows_ == 0 ? "[\n" : ",\n");
    ++rows_;
    if (prefixes_.empty()) {
        out = put_bytes(out, "  {}");
    } else {
        // Room is made cell by cell (a row may be flushed in pieces): one
        // pass over the cells rather than one to measure and one to write.
        for (std::size_t i = 0; i < prefixes_.size(); ++i) {
            const Prefix& prefix = prefixes_[i];
            const std::size_t need = prefix.text.size() + room_for(cells[i]) + 4;
            if (capacity_ - static_cast<std::size_t>(out - text_.get()) < need) {
                size_ = static_cast<std::size_t>(out - text_.get());
                out = room(need);
            }
            if (prefix.size <= kPrefixSlot) {
                move_bytes<16>(out, prefix.text.data());
                move_bytes<16>(out + 16, prefix.text.data() + 16);
                out += prefix.size;
            } else {
                out = put_text(out, prefix.text.data(), prefix.size);
            }
            out = put_json_value(out, cells[i]);
        }
        out = put_bytes(out, "\n  }");
    }
    size_ = static_cast<std::size_t>(out - text_.get());
    if (size_ >= kFlushSize) {
        flush();
    }
}

void JsonWriter::finish() {
    const std::string_view end = rows_ == 0 ? "[]" : "\n]";
    put_bytes(room(end.size()), end);
    size_ += end.size();
    flush();
}

void write_json(const Rows& rows, const std::vector<std::string>& columns, std::ostream& out) {
    JsonWriter writer(columns, out);
    for (const auto& row : rows) {
        writer.add(row);
    }
    writer.finish();
}

}  // namespace vantel::table
