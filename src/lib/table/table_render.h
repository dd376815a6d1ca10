#pragma once

#include <ostream>

#include "lib/table/row.h"
#include "lib/table/table_config.h"

namespace vantel::table {

// Renders a table: aggregates, sorts on the raw values, applies the
// human-readable transformer, picks and orders the columns and prints in the
// chosen format ("pretty", "json", "tsv", "csv"; anything else prints
// nothing). The rows are rewritten in place on the way: afterwards each
// holds exactly the shown columns, in shown order.
void render_table(Rows& rows, const TableConfig& config, const TableOptions& options, std::ostream& out);

// The columns a table prints, given the set of all columns that rows hold:
// declared ones in declared order, then the rest by name; reduced to the
// visible set unless it is empty or all_columns is set.
std::vector<std::string> shown_columns(const std::vector<std::string>& all_columns, const TableConfig& config,
                                       const TableOptions& options);

// The column names of a --sort-by text, split at commas.
std::vector<std::string> split_sort_keys(const std::string& text);

}  // namespace vantel::table
