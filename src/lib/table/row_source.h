#pragma once

#include <cstddef>
#include <functional>

#include "lib/table/row.h"

namespace vantel::table {

// The rows of a table made on demand, so that a table of a million rows
// need not be held whole: make(i, row) appends the cells of row i to an
// empty row. It may be asked for the same row more than once and must give
// the same cells each time.
struct RowSource {
    std::size_t count = 0;
    std::function<void(std::size_t index, Row& row)> make;
};

}  // namespace vantel::table
