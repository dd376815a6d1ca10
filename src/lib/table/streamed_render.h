#pragma once

#include <ostream>

#include "lib/table/row_source.h"
#include "lib/table/table_config.h"

namespace vantel::table {

// Prints the same bytes as render_table over all the source's rows. JSON,
// TSV and CSV without aggregation are printed row by row: memory holds one
// cell per row (the first sort key's) and only the cells printed are made,
// besides the other sort keys of rows that tie on the first. Other cases
// make every row and render them whole.
void render_streamed(const RowSource& source, const TableConfig& config, const TableOptions& options,
                     std::ostream& out);

}  // namespace vantel::table
