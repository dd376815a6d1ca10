#include "lib/table/row.h"

#include <algorithm>

namespace vantel::table {

Cell& Row::operator[](ColumnName column) {
    if (Cell* cell = find(column)) {
        return *cell;
    }
    entries.emplace_back(column, Cell{});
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
