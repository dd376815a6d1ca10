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

void write_pretty(const Rows& rows, const std::vector<std::string>& columns, const TableConfig& config,
                  bool no_header, std::ostream& out) {
    const std::size_t n = columns.size();

    std::vector<std::string> headers(n);
    std::vector<bool> right(n);
    std::vector<std::size_t> widths(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const auto it = config.col_names.find(columns[i]);
        headers[i] = escape_controls(it != config.col_names.end() ? it->second : columns[i]);
        right[i] = config.right_align.contains(columns[i]);
        if (!no_header) {
            widths[i] = utf8_length(headers[i]);
        }
    }

    // Cell texts as the terminal shows them: controls escaped, so that the
    // widths are those of what is printed.
    std::string scratch;
    std::string escaped;
    auto text_of = [&](const Cell& cell) -> std::string_view {
        std::string_view text;
        if (const auto* s = std::get_if<std::string>(&cell)) {
            text = *s;
        } else {
            scratch.clear();
            append_cell_text(scratch, cell);
            text = scratch;
        }
        if (!needs_control_escape(text)) {
            return text;
        }
        escaped.clear();
        append_control_escaped(escaped, text);
        return escaped;
    };

    for (const auto& row : rows) {
        for (std::size_t i = 0; i < n; ++i) {
            const Cell& cell = row.entries[i].second;
            const std::size_t length = is_null(cell) ? kNullWidth : utf8_length(text_of(cell));
            widths[i] = std::max(widths[i], length);
        }
    }

    OutBuffer buffer(out);
    std::string& text = buffer.text();
    append_rule(text, widths, "┌─", "─┬─", "─┐");
    if (!no_header) {
        text += "│ ";
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                text += " │ ";
            }
            append_padded(text, headers[i], utf8_length(headers[i]), widths[i], false);
        }
        text += " │\n";
        if (!rows.empty()) {
            append_rule(text, widths, "├─", "─┼─", "─┤");
        }
    }
    for (const auto& row : rows) {
        text += "│ ";
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                text += " │ ";
            }
            const Cell& cell = row.entries[i].second;
            if (is_null(cell)) {
                text.append(widths[i], ' ');
            } else {
                const std::string_view cell_text = text_of(cell);
                append_padded(text, cell_text, utf8_length(cell_text), widths[i], right[i]);
            }
        }
        text += " │\n";
        buffer.maybe_flush();
    }
    append_rule(text, widths, "└─", "─┴─", "─┘");
}

}  // namespace vantel::table
