#pragma once

#include "lib/table/table_config.h"

namespace vantel::table {

// The transformer that --human-readable applies to every row: built from
// col_units when the table has them (then human_readable_fn follows), else
// human_readable_fn itself; empty when the table has neither.
// Throws std::invalid_argument for a unit other than "bytes" and "%".
HumanReadableFn make_human_readable(const TableConfig& config);

// Percentage text of a fraction: 0.1234 -> "12.3%".
std::string percent_text(double fraction);

}  // namespace vantel::table
