/*
 * Matches rows to lists of column names, and uses this to reshape rows, collect their columns and
 * sort them. ColumnLookup turns a row's names into entry positions and keeps the last answer, so a
 * run of rows with the same names is searched only once. Reshaping and sorting both read cells
 * through those positions, while collecting columns skips repeated name lists by the same
 * comparison.
 */
#include "lib/table/row_index.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

namespace vantel::table {

namespace {

// Order counts: the same names in another order do not match, since positions found for one row
// would be wrong for the other.
bool same_names(const Row& row, const std::vector<ColumnName>& names) {
    if (row.size() != names.size()) {
        return false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (row.entries[i].first != names[i]) {
            return false;
        }
    }
    return true;
}

void remember_names(const Row& row, std::vector<ColumnName>& names) {
    names.resize(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        names[i] = row.entries[i].first;
    }
}

}  // namespace

// Numbers the columns from 0 in the order given. A repeated name keeps its first number and adds
// no place, so callers that index the positions by their own list must pass distinct names.
ColumnLookup::ColumnLookup(const std::vector<std::string>& columns) {
    for (const auto& name : columns) {
        target_.emplace(ColumnName(name), static_cast<int>(target_.size()));
    }
    last_positions_.assign(target_.size(), -1);
}

// The result is the lookup's own vector, which a later call for a row with other names overwrites.
// For columns b, a and a row a, b, c it holds 1, 0.
const std::vector<int>& ColumnLookup::positions(const Row& row) {
    if (have_last_ && same_names(row, last_names_)) {
        return last_positions_;
    }
    // Clears what the previous row left, or a column this row lacks would keep an old position.
    std::fill(last_positions_.begin(), last_positions_.end(), -1);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto it = target_.find(row.entries[i].first);
        // The first entry wins should a row name a column twice.
        if (it != target_.end() && last_positions_[it->second] < 0) {
            last_positions_[it->second] = static_cast<int>(i);
        }
    }
    remember_names(row, last_names_);
    have_last_ = true;
    return last_positions_;
}

void reshape_row(Row& row, ColumnLookup& lookup, const std::vector<std::string>& columns) {
    const auto& pos = lookup.positions(row);
    // Rows are usually built in declared order, so the shown columns are an
    // ordered subset of the row: compact in place without allocating.
    const bool in_order = std::all_of(pos.begin(), pos.end(), [last = -1](int p) mutable {
        const bool ok = p > last;
        last = p;
        return ok;
    });
    if (in_order) {
        for (std::size_t i = 0; i < pos.size(); ++i) {
            // Rising positions mean pos[i] is at least i, so no entry is overwritten before it has
            // been moved. The test avoids moving an entry onto itself.
            if (pos[i] != static_cast<int>(i)) {
                row.entries[i] = std::move(row.entries[pos[i]]);
            }
        }
        row.entries.erase(row.entries.begin() + static_cast<std::ptrdiff_t>(pos.size()), row.entries.end());
        return;
    }
    std::vector<Row::Entry> entries;
    entries.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (pos[i] >= 0) {
            entries.push_back(std::move(row.entries[pos[i]]));
        } else {
            entries.emplace_back(columns[i], Cell{});
        }
    }
    row.entries = std::move(entries);
}

std::vector<std::string> collect_columns(const Rows& rows) {
    std::vector<std::string> result;
    std::unordered_set<ColumnName> seen;
    std::vector<ColumnName> last_names;
    bool have_last = false;
    for (const auto& row : rows) {
        // Only saves work: a row named like the one before it can add nothing to seen.
        if (have_last && same_names(row, last_names)) {
            continue;
        }
        for (const auto& entry : row.entries) {
            if (seen.insert(entry.first).second) {
                result.push_back(entry.first.str());
            }
        }
        remember_names(row, last_names);
        have_last = true;
    }
    return result;
}

// Sorts small items that point at the key cells, then moves each row once into its final place.
void sort_rows(Rows& rows, const std::vector<std::string>& columns,
               const std::map<std::string, Cell, std::less<>>* defaults, bool reverse) {
    // Sorting by a column twice orders nothing more than sorting by it once.
    std::vector<std::string> keys;
    for (const auto& c : columns) {
        if (std::find(keys.begin(), keys.end(), c) == keys.end()) {
            keys.push_back(c);
        }
    }
    const std::size_t width = keys.size();
    if (width == 0 || rows.size() < 2) {
        return;
    }

    static const Cell null_cell;
    std::vector<const Cell*> missing(width, &null_cell);
    if (defaults != nullptr) {
        for (std::size_t k = 0; k < width; ++k) {
            if (const auto it = defaults->find(keys[k]); it != defaults->end()) {
                // Points into the caller's map, which must stay unchanged until the sort is done.
                missing[k] = &it->second;
            }
        }
    }

    // Key cells of all rows in one flat array; they stay valid while the
    // rows only get reordered, since a moved row keeps its entry storage.
    std::vector<const Cell*> key_cells(rows.size() * width);
    ColumnLookup lookup(keys);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& pos = lookup.positions(rows[r]);
        for (std::size_t k = 0; k < width; ++k) {
            key_cells[r * width + k] = pos[k] >= 0 ? &rows[r].entries[pos[k]].second : missing[k];
        }
    }

    // The first key rides along with the index: most comparisons end there,
    // which saves a trip through key_cells for each of them.
    struct Item {
        const Cell* first;
        std::uint32_t index;
    };
    std::vector<Item> order(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // The index is 32 bits wide, so the row count must fit in that.
        order[r] = {key_cells[r * width], static_cast<std::uint32_t>(r)};
    }
    auto compare_keys = [&](const Item& a, const Item& b) {
        // Later keys are read only on a tie in the first; with a single key the tie is the answer.
        if (const int c = compare_cells(*a.first, *b.first); c != 0 || width == 1) {
            return c;
        }
        const Cell* const* ka = &key_cells[std::size_t{a.index} * width];
        const Cell* const* kb = &key_cells[std::size_t{b.index} * width];
        for (std::size_t k = 1; k < width; ++k) {
            if (const int c = compare_cells(*ka[k], *kb[k]); c != 0) {
                return c;
            }
        }
        return 0;
    };
    // Descending order comes from turning the comparison round, not from reversing the sorted
    // result, which would also reverse ties: keys 1, 2, 2 come out as the second, third and first
    // row.
    if (reverse) {
        std::stable_sort(order.begin(), order.end(),
                         [&](const Item& a, const Item& b) { return compare_keys(a, b) > 0; });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](const Item& a, const Item& b) { return compare_keys(a, b) < 0; });
    }

    Rows sorted;
    sorted.reserve(rows.size());
    for (const auto& item : order) {
        // Each index occurs once in the order, so no row is moved from twice.
        sorted.push_back(std::move(rows[item.index]));
    }
    rows = std::move(sorted);
}

}  // namespace vantel::table
