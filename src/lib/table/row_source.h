#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "lib/table/cell.h"

namespace vantel::table {

// A table of fixed columns whose cells are made on demand, so that a table
// of a million rows need not be held whole: every row holds every column,
// and cell(row, column) makes the cell of columns[column] in that row. It
// may be asked for the same cell more than once and must give the same
// value each time.
struct RowSource {
    std::size_t count = 0;
    std::vector<std::string> columns{};
    std::function<Cell(std::size_t row, std::size_t column)> cell{};
    // Optional: row will be made soon, so its sources may be brought into
    // the cache while earlier rows are printed.
    std::function<void(std::size_t row)> prefetch{};
};

// How many rows ahead of the one being made a source is told to prefetch.
inline constexpr std::size_t kPrefetchRows = 8;

}  // namespace vantel::table
