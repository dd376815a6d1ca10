#pragma once

#include <ostream>

#include "lib/table/row_source.h"
#include "lib/table/table_config.h"

namespace vantel::table {

// Prints the same bytes as render_table over all the source's rows. JSON,
// TSV and CSV without aggregation are printed row by row: the rows are made
// once to learn their columns and the first sort key, again only where
// that key ties, and once more to be printed, so memory holds one key cell
// per row instead of every row. Other cases make every row and render them.
void render_streamed(const RowSource& source, const TableConfig& config, const TableOptions& options,
                     std::ostream& out);

}  // namespace vantel::table
