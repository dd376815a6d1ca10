#pragma once

#include <string>
#include <vector>

#include "lib/table/row.h"
#include "lib/table/table_config.h"

namespace vantel::table {

// Groups the rows by every column except `columns` and `aggr_drop` (grouping
// columns sorted by name, a missing cell counting as null) and replaces each
// group of rows by the row that `combine` makes of it.
void aggregate_table(Rows& rows, const std::vector<std::string>& columns, const CombineFn& combine,
                     const NameSet& aggr_drop = {});

}  // namespace vantel::table
