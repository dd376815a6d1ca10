#pragma once

#include <ostream>
#include <string>
#include <vector>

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

// Tab- or comma-separated values with minimal double-quote quoting.
void write_delimited(const Rows& rows, const std::vector<std::string>& columns, char separator, bool no_header,
                     std::ostream& out);

}  // namespace vantel::table
