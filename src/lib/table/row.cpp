/*
 * Finds, adds and removes a row's cells by walking its entries from the front, so the first entry
 * of a name is the one found or erased.
 */
#include "lib/table/row.h"

#include <algorithm>
#include <tuple>

namespace vantel::table {

// Appending a missing column may move the entries, so references and pointers to this row's cells
// taken earlier may no longer hold.
Cell& Row::operator[](ColumnName column) {
    if (Cell* cell = find(column)) {
        return *cell;
    }
    // Built in place: a moved-from temporary cell trips a false
    // maybe-uninitialized warning in the variant's move.
    entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(column), std::forward_as_tuple());
    return entries.back().second;
}

const Cell* Row::find(ColumnName column) const {
    for (const auto& [name, cell] : entries) {
        if (name == column) {
            return &cell;
        }
    }
    return nullptr;
}

Cell* Row::find(ColumnName column) {
    return const_cast<Cell*>(std::as_const(*this).find(column));
}

bool Row::erase(ColumnName column) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.first == column; });
    if (it == entries.end()) {
        return false;
    }
    entries.erase(it);
    return true;
}

}  // namespace vantel::table
