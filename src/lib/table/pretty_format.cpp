#include <algorithm>

#include "lib/table/control_escape.h"
#include "lib/table/out_buffer.h"
#include "lib/table/table_formats.h"
#include "lib/table/utf8.h"

namespace vantel::table {

namespace {

// A null cell is as wide as the word it stands for, though it prints blank.
constexpr std::size_t kNullWidth = 4;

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
        const auto it = config.col_names.find(columns[i]);
        headers_[i] = escape_controls(it != config.col_names.end() ? it->second : columns[i]);
        right_[i] = config.right_align.contains(columns[i]);
        if (!no_header_) {
            widths_[i] = utf8_length(headers_[i]);
        }
    }
}

// Cell texts as the terminal shows them: controls escaped, so that the
// widths are those of what is printed.
std::string_view PrettyWriter::text_of(const CellRef& cell) {
    std::string_view text;
    if (cell.kind == CellRef::Kind::Text) {
        text = cell.text;
    } else {
        scratch_.clear();
        append_cell_text(scratch_, cell);
        text = scratch_;
    }
    if (!needs_control_escape(text)) {
        return text;
    }
    escaped_.clear();
    append_control_escaped(escaped_, text);
    return escaped_;
}

void PrettyWriter::measure(const Row& row) {
    view_row(row, cells_);
    measure(cells_);
}

void PrettyWriter::measure(std::span<const CellRef> cells) {
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        const CellRef& cell = cells[i];
        const std::size_t length = cell.kind == CellRef::Kind::Null ? kNullWidth : utf8_length(text_of(cell));
        widths_[i] = std::max(widths_[i], length);
    }
}

void PrettyWriter::start(bool has_rows) {
    started_ = true;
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
    std::string& text = buffer_.text();
    text += "│ ";
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        if (i > 0) {
            text += " │ ";
        }
        const CellRef& cell = cells[i];
        if (cell.kind == CellRef::Kind::Null) {
            text.append(widths_[i], ' ');
        } else {
            const std::string_view cell_text = text_of(cell);
            append_padded(text, cell_text, utf8_length(cell_text), widths_[i], right_[i]);
        }
    }
    text += " │\n";
    buffer_.maybe_flush();
}

void PrettyWriter::finish() {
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
