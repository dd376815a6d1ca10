#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/table/cell.h"
#include "lib/table/cell_ref.h"
#include "lib/table/column_name.h"

namespace vantel::table {

// A table row: column name to cell, kept in insertion order. Rows are small
// (tens of columns), so a flat vector beats a tree or a hash map here and
// keeps the column order that the renderer leaves behind. Names are shared
// by all rows (see ColumnName), so an entry is a pointer and a cell.
struct Row {
    using Entry = std::pair<ColumnName, Cell>;
    std::vector<Entry> entries;

    Row() = default;
    Row(std::initializer_list<Entry> init) : entries(init) {}

    // Finds or appends (as null) the cell of a column.
    Cell& operator[](ColumnName column);

    const Cell* find(ColumnName column) const;
    Cell* find(ColumnName column);
    bool contains(ColumnName column) const { return find(column) != nullptr; }
    // Removes the column; returns whether it was there.
    bool erase(ColumnName column);

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }

    friend bool operator==(const Row&, const Row&) = default;
};

using Rows = std::vector<Row>;

// The row's cells as views borrowing their texts, in the row's order; out
// holds one place per entry.
inline void view_row(const Row& row, std::vector<CellRef>& out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = view_of(row.entries[i].second);
    }
}

}  // namespace vantel::table
