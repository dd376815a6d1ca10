/*
 * Draws a table as text framed in box-drawing characters, in two passes over the rows. The
 * measuring pass widens the columns, the printing pass pads every cell to its column's width, and
 * finish closes the frame. Both passes take cell texts from shown, so what is counted is what is
 * printed. Every row must be measured before the first add, which fixes the space reserved per
 * line from the widths. Cells are matched to columns by position, so they must stand in the order
 * of the columns.
 */
#include <algorithm>
#include <charconv>
#include <cstring>

#include "lib/table/control_escape.h"
#include "lib/table/out_buffer.h"
#include "lib/table/table_formats.h"
#include "lib/table/utf8.h"

namespace vantel::table {

namespace {

// A null cell is as wide as the word it stands for, though it prints blank.
constexpr std::size_t kNullWidth = 4;

// The end pieces and junctions carry dashes of their own, which line up with the blanks around a
// cell, so widths 3 and 2 give ┌─────┬────┐. The dash takes three bytes in UTF-8, so it is
// appended as a string and not filled in as a char.
void append_rule(std::string& out, const std::vector<std::size_t>& widths, const char* left, const char* middle,
                 const char* right) {
    out += left;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i > 0) {
            out += middle;
        }
        for (std::size_t k = 0; k < widths[i]; ++k) {
            out += "─";
        }
    }
    out += right;
    out += '\n';
}

char* put_spaces(char* out, std::size_t count) {
    std::memset(out, ' ', count);
    return out + count;
}

// The length is counted in characters and passed beside the text, whose byte size may be larger:
// "né" is three bytes but has length 2, so width 5 adds three blanks. A text longer than the width
// is kept whole, and the test keeps the unsigned subtraction from wrapping.
void append_padded(std::string& out, std::string_view text, std::size_t length, std::size_t width, bool right) {
    const std::size_t pad = width > length ? width - length : 0;
    if (right) {
        out.append(pad, ' ');
    }
    out += text;
    if (!right) {
        out.append(pad, ' ');
    }
}

}  // namespace

PrettyWriter::PrettyWriter(const std::vector<std::string>& columns, const TableConfig& config, bool no_header,
                           std::ostream& out)
    : headers_(columns.size()), right_(columns.size()), widths_(columns.size(), 0), no_header_(no_header),
      buffer_(out), cells_(columns.size()) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Renaming changes only the heading; alignment is looked up under the original column
        // name.
        const auto it = config.col_names.find(columns[i]);
        headers_[i] = escape_controls(it != config.col_names.end() ? it->second : columns[i]);
        right_[i] = config.right_align.contains(columns[i]);
        if (!no_header_) {
            widths_[i] = utf8_length(headers_[i]);
        }
    }
}

// Cell texts as the terminal shows them: controls escaped, so that the
// widths are those of what is printed. Numbers and flags, and texts of
// printable ASCII (nearly every cell), are shown as they are, one
// character per byte, without a copy.
PrettyWriter::Shown PrettyWriter::shown(const CellRef& cell) {
    switch (cell.kind) {
        case CellRef::Kind::Bool:
            return cell.as_bool() ? Shown{"True", 4} : Shown{"False", 5};
        case CellRef::Kind::Int:
        case CellRef::Kind::Uint: {
            const char* end = cell.kind == CellRef::Kind::Int
                                  ? std::to_chars(number_, number_ + sizeof number_, cell.as_int()).ptr
                                  : std::to_chars(number_, number_ + sizeof number_, cell.as_uint()).ptr;
            const auto size = static_cast<std::size_t>(end - number_);
            return {{number_, size}, size};
        }
        case CellRef::Kind::Text:
            if (is_printable_ascii(cell.text)) {
                return {cell.text, cell.text.size()};
            }
            return escaped(cell.text);
        case CellRef::Kind::Null:
        case CellRef::Kind::Double:
            break;
    }
    scratch_.clear();
    append_cell_text(scratch_, cell);
    return escaped(scratch_);
}

PrettyWriter::Shown PrettyWriter::escaped(std::string_view text) {
    if (!needs_control_escape(text)) {
        return {text, utf8_length(text)};
    }
    // The input may be a view of scratch_, so the result needs a buffer of its own.
    escaped_.clear();
    append_control_escaped(escaped_, text);
    return {escaped_, utf8_length(escaped_)};
}

void PrettyWriter::measure(const Row& row) {
    view_row(row, cells_);
    measure(cells_);
}

void PrettyWriter::measure(std::span<const CellRef> cells) {
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        const CellRef& cell = cells[i];
        const std::size_t length = cell.kind == CellRef::Kind::Null ? kNullWidth : shown(cell).length;
        widths_[i] = std::max(widths_[i], length);
    }
}

void PrettyWriter::start(bool has_rows) {
    started_ = true;
    // Reserves the worst case of one line: 4 bytes per character of width and 5 for a separator,
    // per column, while the 16 cover the 9 bytes of the outer borders. Widths 3 and 2 reserve 16 +
    // 17 + 13 = 46 bytes.
    row_room_ = 16;
    for (const std::size_t width : widths_) {
        row_room_ += 4 * width + 5;
    }
    std::string& text = buffer_.text();
    append_rule(text, widths_, "┌─", "─┬─", "─┐");
    if (!no_header_) {
        text += "│ ";
        for (std::size_t i = 0; i < headers_.size(); ++i) {
            if (i > 0) {
                text += " │ ";
            }
            append_padded(text, headers_[i], utf8_length(headers_[i]), widths_[i], false);
        }
        text += " │\n";
        // With no rows the bottom rule follows the heading directly, so no dividing rule is drawn.
        if (has_rows) {
            append_rule(text, widths_, "├─", "─┼─", "─┤");
        }
    }
}

void PrettyWriter::add(const Row& row) {
    view_row(row, cells_);
    add(cells_);
}

void PrettyWriter::add(std::span<const CellRef> cells) {
    if (!started_) {
        start(true);
    }
    // A row is written in place: a shown character takes at most four
    // bytes and its padding is part of its column's width, so a cell takes
    // at most four bytes per character of the width, its separator five.
    std::string& text = buffer_.text();
    const std::size_t old = text.size();
    text.resize(old + row_room_);
    // Taken after the resize, which may move the buffer; from here on nothing checks the writes
    // against its end.
    char* out = text.data() + old;
    out = put_bytes(out, "│ ");
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        if (i > 0) {
            out = put_bytes(out, " │ ");
        }
        const CellRef& cell = cells[i];
        if (cell.kind == CellRef::Kind::Null) {
            out = put_spaces(out, widths_[i]);
            continue;
        }
        const Shown cell_text = shown(cell);
        const std::size_t pad = widths_[i] > cell_text.length ? widths_[i] - cell_text.length : 0;
        if (right_[i]) {
            out = put_spaces(out, pad);
        }
        out = put_bytes(out, cell_text.text);
        if (!right_[i]) {
            out = put_spaces(out, pad);
        }
    }
    out = put_bytes(out, " │\n");
    // Cuts off the unused part of the reserve, so that the next line starts right after this one.
    text.resize(static_cast<std::size_t>(out - text.data()));
    buffer_.maybe_flush();
}

void PrettyWriter::finish() {
    // Without a single add, the top rule and headings still have to be drawn.
    if (!started_) {
        start(false);
    }
    append_rule(buffer_.text(), widths_, "└─", "─┴─", "─┘");
    buffer_.flush();
}

void write_pretty(const Rows& rows, const std::vector<std::string>& columns, const TableConfig& config,
                  bool no_header, std::ostream& out) {
    PrettyWriter writer(columns, config, no_header, out);
    for (const auto& row : rows) {
        writer.measure(row);
    }
    for (const auto& row : rows) {
        writer.add(row);
    }
    writer.finish();
}

}  // namespace vantel::table
