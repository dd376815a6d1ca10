#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/table/row.h"

namespace vantel::table {

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Finds the cells of a fixed list of columns in rows. Rows of one table
// nearly always list their columns the same way, so the positions found for
// one row are reused for the next while its names match.
class ColumnLookup {
public:
    explicit ColumnLookup(const std::vector<std::string>& columns);

    // For every target column, the position of its entry in the row, or -1.
    const std::vector<int>& positions(const Row& row);

private:
    std::unordered_map<ColumnName, int> target_;
    std::vector<ColumnName> last_names_;
    std::vector<int> last_positions_;
    bool have_last_ = false;
};

// Rebuilds a row over exactly `columns` (those of the lookup), in their
// order; a column the row lacks becomes a null cell.
void reshape_row(Row& row, ColumnLookup& lookup, const std::vector<std::string>& columns);

// Every column name that occurs in at least one row, in first-seen order.
std::vector<std::string> collect_columns(const Rows& rows);

// Stable sort by the tuple of cells in `columns`. A row lacking a column
// takes its entry in `defaults` (when given) or null. `reverse` sorts in
// descending order and still keeps rows with equal keys in incoming order.
void sort_rows(Rows& rows, const std::vector<std::string>& columns,
               const std::map<std::string, Cell, std::less<>>* defaults, bool reverse);

}  // namespace vantel::table
