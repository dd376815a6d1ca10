#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/table/cell_ref.h"
#include "lib/table/out_buffer.h"
#include "lib/table/row.h"
#include "lib/table/table_config.h"

namespace vantel::table {

// Writers of the four output formats. Every row holds exactly `columns`, in
// that order (entry i of a row is the cell of columns[i]).

// Box-drawn table with display names from col_names and right alignment
// from right_align; widths count characters, a null cell counts as 4.
void write_pretty(const Rows& rows, const std::vector<std::string>& columns, const TableConfig& config,
                  bool no_header, std::ostream& out);

// JSON array of objects, two-space indentation, non-ASCII escaped, no line
// feed after the closing bracket.
void write_json(const Rows& rows, const std::vector<std::string>& columns, std::ostream& out);

// Tab- or comma-separated values with minimal double-quote quoting; with
// escape_controls (for a terminal) fields have their controls escaped first.
void write_delimited(const Rows& rows, const std::vector<std::string>& columns, char separator, bool no_header,
                     std::ostream& out, bool escape_controls = false);

// The JSON and delimited formats row by row, for tables whose rows are made
// and printed one at a time. add() takes a row that holds exactly the
// columns, in order, or the cells of those columns in order; finish()
// writes what closes the table.
class JsonWriter {
public:
    JsonWriter(const std::vector<std::string>& columns, std::ostream& out);
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter();
    void add(const Row& row);
    void add(std::span<const CellRef> cells);
    void finish();

private:
    // Makes room for `size` more characters and returns where they go.
    char* room(std::size_t size);
    void flush();

    std::ostream& out_;
    std::unique_ptr<char[]> text_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    // What goes before each cell: the row's opening or the separator, and
    // the key, escaped once for the whole table. A short one is padded to
    // kPrefixSlot bytes, so that it is copied in two fixed moves; `size` is
    // how many of its bytes are written.
    static constexpr std::size_t kPrefixSlot = 32;
    struct Prefix {
        std::string text;
        std::size_t size = 0;
    };
    std::vector<Prefix> prefixes_;
    std::vector<CellRef> cells_;
    std::size_t rows_ = 0;
};

// The pretty format row by row in two passes: measure() every row, then
// add() every row in the same order, then finish(). The widths come from
// the first pass, so a table made on demand need not be held whole.
class PrettyWriter {
public:
    PrettyWriter(const std::vector<std::string>& columns, const TableConfig& config, bool no_header,
                 std::ostream& out);
    void measure(const Row& row);
    void measure(std::span<const CellRef> cells);
    void add(const Row& row);
    void add(std::span<const CellRef> cells);
    void finish();

private:
    // The rule and header above the rows.
    void start(bool has_rows);
    // The text a cell prints and its length as the widths count it.
    struct Shown {
        std::string_view text;
        std::size_t length;
    };
    Shown shown(const CellRef& cell);
    Shown escaped(std::string_view text);

    std::vector<std::string> headers_;
    std::vector<bool> right_;
    std::vector<std::size_t> widths_;
    bool no_header_;
    bool started_ = false;
    OutBuffer buffer_;
    std::string scratch_;   // a cell that is not text, written out
    std::string escaped_;   // a text with controls, as the terminal shows it
    char number_[24];       // a number cell, written out
    std::vector<CellRef> cells_;
    // Bytes a row may take at most (see add()).
    std::size_t row_room_ = 0;
};

class DelimitedWriter {
public:
    DelimitedWriter(const std::vector<std::string>& columns, char separator, bool no_header, std::ostream& out,
                    bool escape_controls = false);
    void add(const Row& row);
    void add(std::span<const CellRef> cells);
    void finish();

private:
    OutBuffer buffer_;
    char separator_;
    bool escape_controls_;
    std::string escaped_;
    std::vector<std::string_view> fields_;
    std::string arena_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
    std::vector<CellRef> cells_;
};

}  // namespace vantel::table
