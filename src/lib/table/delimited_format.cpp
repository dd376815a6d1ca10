#include "lib/table/control_escape.h"
#include "lib/table/table_formats.h"

namespace vantel::table {

namespace {

// Quotes a field only when a reader could misread it. A carriage return is
// quoted as well as a line feed: readers treat both as line ends.
void append_field(std::string& out, std::string_view field, char separator, std::string& escaped, bool escaping) {
    if (escaping && needs_control_escape(field)) {
        escaped.clear();
        append_control_escaped(escaped, field);
        field = escaped;
    }
    const char specials[] = {separator, '"', '\n', '\r'};
    const bool quote = field.find_first_of(std::string_view(specials, sizeof(specials))) != std::string_view::npos;
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void append_line(std::string& out, const std::vector<std::string_view>& fields, char separator,
                 std::string& escaped, bool escaping) {
    // A lone empty field would leave a blank line, which reads as no field.
    if (fields.size() == 1 && fields[0].empty()) {
        out += "\"\"\n";
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        append_field(out, fields[i], separator, escaped, escaping);
    }
    out += '\n';
}

}  // namespace

DelimitedWriter::DelimitedWriter(const std::vector<std::string>& columns, char separator, bool no_header,
                                 std::ostream& out, bool escape_controls)
    : buffer_(out),
      separator_(separator),
      escape_controls_(escape_controls),
      fields_(columns.size()),
      spans_(columns.size()),
      cells_(columns.size()) {
    if (!no_header) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            fields_[i] = columns[i];
        }
        append_line(buffer_.text(), fields_, separator_, escaped_, escape_controls_);
    }
}

void DelimitedWriter::add(const Row& row) {
    view_row(row, cells_);
    add(cells_);
}

void DelimitedWriter::add(std::span<const CellRef> cells) {
    // Non-text cells are rendered into one arena per row; fields point into
    // it only after the row is complete, so growth cannot move them.
    arena_.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const CellRef& cell = cells[i];
        if (cell.kind == CellRef::Kind::Text) {
            fields_[i] = cell.text;
            spans_[i] = {std::string::npos, 0};
        } else {
            const std::size_t begin = arena_.size();
            append_cell_text(arena_, cell);
            spans_[i] = {begin, arena_.size() - begin};
        }
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (spans_[i].first != std::string::npos) {
            fields_[i] = std::string_view(arena_).substr(spans_[i].first, spans_[i].second);
        }
    }
    append_line(buffer_.text(), fields_, separator_, escaped_, escape_controls_);
    buffer_.maybe_flush();
}

void DelimitedWriter::finish() { buffer_.flush(); }

void write_delimited(const Rows& rows, const std::vector<std::string>& columns, char separator, bool no_header,
                     std::ostream& out, bool escape_controls) {
    DelimitedWriter writer(columns, separator, no_header, out, escape_controls);
    for (const auto& row : rows) {
        writer.add(row);
    }
    writer.finish();
}

}  // namespace vantel::table
