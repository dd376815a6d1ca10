/*
 * Sorts the rows by their grouping columns so that equal keys become neighbours, then walks the
 * sorted rows once and hands each run of equal keys to combine. Keys are pointers to cells inside
 * rows, so rows must stay untouched until the last group is combined; the results gather in a
 * separate vector that replaces rows at the end.
 */
#include "lib/table/aggregate.h"

#include <algorithm>
#include <span>

#include "lib/table/row_index.h"

namespace vantel::table {

void aggregate_table(Rows& rows, const std::vector<std::string>& columns, const CombineFn& combine,
                     const NameSet& aggr_drop) {
    std::vector<std::string> grouping;
    for (auto& name : collect_columns(rows)) {
        if (!aggr_drop.contains(name) && std::find(columns.begin(), columns.end(), name) == columns.end()) {
            grouping.push_back(std::move(name));
        }
    }
    std::sort(grouping.begin(), grouping.end());

    sort_rows(rows, grouping, nullptr, false);

    static const Cell null_cell;
    ColumnLookup lookup(grouping);
    auto key_of = [&](const Row& row, std::vector<const Cell*>& key) {
        key.clear();
        for (const int pos : lookup.positions(row)) {
            // A column the row lacks points at the shared null_cell, so a missing cell and an
            // explicit null give the same key.
            key.push_back(pos >= 0 ? &row.entries[pos].second : &null_cell);
        }
    };
    auto same_key = [](const std::vector<const Cell*>& a, const std::vector<const Cell*>& b) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (compare_cells(*a[i], *b[i]) != 0) {
                return false;
            }
        }
        return true;
    };

    Rows result;
    std::vector<const Cell*> key;
    std::vector<const Cell*> next;
    std::size_t begin = 0;
    while (begin < rows.size()) {
        key_of(rows[begin], key);
        std::size_t end = begin + 1;
        for (; end < rows.size(); ++end) {
            key_of(rows[end], next);
            if (!same_key(key, next)) {
                break;
            }
        }
        // The prefix takes its cells from the first row of the group: when 1, 1.0 and true, which
        // compare equal, arrive in that order, it carries 1.
        Row prefix;
        prefix.entries.reserve(grouping.size());
        for (std::size_t i = 0; i < grouping.size(); ++i) {
            prefix.entries.emplace_back(grouping[i], *key[i]);
        }
        result.push_back(combine(prefix, std::span<const Row>(rows.data() + begin, end - begin)));
        begin = end;
    }
    rows = std::move(result);
}

}  // namespace vantel::table
