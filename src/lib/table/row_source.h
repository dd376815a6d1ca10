#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "lib/table/cell_ref.h"

namespace vantel::table {

// A table of fixed columns whose cells are made on demand, so that a table
// of a million rows need not be held whole: every row holds every column,
// and cells(row, wanted, texts, out) makes the cell of columns[wanted[k]] in
// that row as out[k], for every k. Texts point into the source's own data
// or into `texts`, which the renderer clears before it moves to another
// row. A source may be asked for the same cell more than once and must give
// the same value each time. One call makes a whole row, so that the cost of
// a call is paid per row and not per cell.
struct RowSource {
    std::size_t count = 0;
    std::vector<std::string> columns{};
    std::function<void(std::size_t row, std::span<const std::size_t> wanted, RowTexts& texts,
                       std::span<CellRef> out)>
        cells{};
    // Optional: row will be made soon, so its sources may be brought into
    // the cache while earlier rows are printed. Stage s is told of the row
    // (stages - s) * kPrefetchRows places ahead of the one being made, so a
    // later stage may read what an earlier one brought in (a record) to
    // prefetch what that points to (its strings).
    std::vector<std::function<void(std::size_t row)>> prefetch{};
    // Optional: told before each pass over the rows which columns it will
    // make, so that the prefetch stages bring in only what those need.
    std::function<void(std::span<const std::size_t> wanted)> expect{};
};

// How far apart, in rows, the prefetch stages run.
inline constexpr std::size_t kPrefetchRows = 8;

}  // namespace vantel::table
