#include "lib/table/out_buffer.h"
#include "lib/table/table_formats.h"

namespace vantel::table {

namespace {

// Quotes a field only when a reader could misread it. A carriage return is
// quoted as well as a line feed: readers treat both as line ends.
void append_field(std::string& out, std::string_view field, char separator) {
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

void append_line(std::string& out, const std::vector<std::string_view>& fields, char separator) {
    // A lone empty field would leave a blank line, which reads as no field.
    if (fields.size() == 1 && fields[0].empty()) {
        out += "\"\"\n";
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        append_field(out, fields[i], separator);
    }
    out += '\n';
}

}  // namespace

void write_delimited(const Rows& rows, const std::vector<std::string>& columns, char separator, bool no_header,
                     std::ostream& out) {
    OutBuffer buffer(out);
    std::string& text = buffer.text();
    std::vector<std::string_view> fields(columns.size());
    if (!no_header) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            fields[i] = columns[i];
        }
        append_line(text, fields, separator);
    }

    // Non-text cells are rendered into one arena per row; fields point into
    // it only after the row is complete, so growth cannot move them.
    std::string arena;
    std::vector<std::pair<std::size_t, std::size_t>> spans(columns.size());
    for (const auto& row : rows) {
        arena.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const Cell& cell = row.entries[i].second;
            if (const auto* s = std::get_if<std::string>(&cell)) {
                fields[i] = *s;
                spans[i] = {std::string::npos, 0};
            } else {
                const std::size_t begin = arena.size();
                append_cell_text(arena, cell);
                spans[i] = {begin, arena.size() - begin};
            }
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (spans[i].first != std::string::npos) {
                fields[i] = std::string_view(arena).substr(spans[i].first, spans[i].second);
            }
        }
        append_line(text, fields, separator);
        buffer.maybe_flush();
    }
}

}  // namespace vantel::table
