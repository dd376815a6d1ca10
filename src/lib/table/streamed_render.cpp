#include "lib/table/streamed_render.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>

#include "lib/table/human_readable.h"
#include "lib/table/row_index.h"
#include "lib/table/table_formats.h"
#include "lib/table/table_render.h"

namespace vantel::table {

namespace {

bool streamable(const TableConfig& config, const TableOptions& options) {
    if (!config.aggregations.empty() && !options.aggregate.empty()) {
        return false;
    }
    return options.format == "json" || options.format == "tsv" || options.format == "csv";
}

void render_whole(const RowSource& source, const TableConfig& config, const TableOptions& options,
                  std::ostream& out) {
    Rows rows(source.count);
    for (std::size_t i = 0; i < source.count; ++i) {
        source.make(i, rows[i]);
    }
    render_table(rows, config, options, out);
}

// The cell a row holds for a sort column, or the column's default.
class KeyCells {
public:
    KeyCells(std::vector<std::string> keys, const std::map<std::string, Cell, std::less<>>& defaults)
        : keys_(std::move(keys)), lookup_(keys_), missing_(keys_.size(), &null_cell_) {
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            if (const auto it = defaults.find(keys_[k]); it != defaults.end()) {
                missing_[k] = &it->second;
            }
        }
    }
    std::size_t width() const { return keys_.size(); }
    // Pointers into `row` (or to defaults): valid while the row lives.
    void find(const Row& row, const Cell** cells) {
        const auto& pos = lookup_.positions(row);
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            cells[k] = pos[k] >= 0 ? &row.entries[pos[k]].second : missing_[k];
        }
    }

private:
    static inline const Cell null_cell_{};
    std::vector<std::string> keys_;
    ColumnLookup lookup_;
    std::vector<const Cell*> missing_;
};

// Stable sort of `order` by the compared values; `reverse` sorts in
// descending order and keeps equal values in incoming order, as the whole
// table's sort does.
template <class Compare>
void stable_sort_indices(std::vector<std::uint32_t>::iterator begin, std::vector<std::uint32_t>::iterator end,
                         bool reverse, Compare compare) {
    if (reverse) {
        std::stable_sort(begin, end, [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) > 0; });
    } else {
        std::stable_sort(begin, end, [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
    }
}

// Sorts the rows of one run of equal first keys by the remaining keys; only
// this run's rows are made and held.
void sort_run(const RowSource& source, std::vector<std::uint32_t>::iterator begin,
              std::vector<std::uint32_t>::iterator end, const std::vector<std::string>& rest,
              const std::map<std::string, Cell, std::less<>>& defaults, bool reverse) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    Rows rows(size);
    KeyCells keys(rest, defaults);
    const std::size_t width = keys.width();
    std::vector<const Cell*> cells(size * width);
    for (std::size_t r = 0; r < size; ++r) {
        source.make(begin[r], rows[r]);
        keys.find(rows[r], &cells[r * width]);
    }
    std::vector<std::uint32_t> local(size);
    std::iota(local.begin(), local.end(), 0);
    stable_sort_indices(local.begin(), local.end(), reverse, [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t k = 0; k < width; ++k) {
            if (const int c = compare_cells(*cells[a * width + k], *cells[b * width + k]); c != 0) {
                return c;
            }
        }
        return 0;
    });
    std::vector<std::uint32_t> sorted(size);
    for (std::size_t r = 0; r < size; ++r) {
        sorted[r] = begin[local[r]];
    }
    std::copy(sorted.begin(), sorted.end(), begin);
}

// The cells of one sort column in every row.
std::vector<Cell> key_column(const RowSource& source, const std::string& key,
                             const std::map<std::string, Cell, std::less<>>& defaults) {
    std::vector<Cell> cells(source.count);
    KeyCells finder({key}, defaults);
    Row row;
    for (std::size_t i = 0; i < source.count; ++i) {
        row.entries.clear();
        source.make(i, row);
        const Cell* cell = nullptr;
        finder.find(row, &cell);
        cells[i] = *cell;
    }
    return cells;
}

// The order in which to print the rows, sorted by `keys` as render_table
// sorts them; `first` holds every row's cell of keys[0].
std::vector<std::uint32_t> sorted_order(const RowSource& source, const std::vector<std::string>& keys,
                                        const std::vector<Cell>& first,
                                        const std::map<std::string, Cell, std::less<>>& defaults, bool reverse) {
    std::vector<std::uint32_t> order(source.count);
    std::iota(order.begin(), order.end(), 0);
    if (keys.empty() || source.count < 2) {
        return order;
    }
    stable_sort_indices(order.begin(), order.end(), reverse,
                        [&](std::uint32_t a, std::uint32_t b) { return compare_cells(first[a], first[b]); });
    if (keys.size() == 1) {
        return order;
    }
    const std::vector<std::string> rest(keys.begin() + 1, keys.end());
    for (auto run = order.begin(); run != order.end();) {
        const auto run_end = std::find_if(run + 1, order.end(), [&](std::uint32_t i) {
            return compare_cells(first[i], first[*run]) != 0;
        });
        if (run_end - run > 1) {
            sort_run(source, run, run_end, rest, defaults, reverse);
        }
        run = run_end;
    }
    return order;
}

}  // namespace

void render_streamed(const RowSource& source, const TableConfig& config, const TableOptions& options,
                     std::ostream& out) {
    if (!streamable(config, options) || source.count > UINT32_MAX) {
        render_whole(source, config, options, out);
        return;
    }

    // One pass learns the columns and, as a rule, the first sort key.
    const std::vector<std::string> requested =
        options.sort_by.empty() ? std::vector<std::string>() : split_sort_keys(options.sort_by);
    std::vector<Cell> first;
    std::optional<KeyCells> first_finder;
    if (!requested.empty()) {
        first_finder.emplace(std::vector<std::string>{requested[0]}, config.default_values);
        first.reserve(source.count);
    }
    Row row;
    ColumnCollector collector;
    for (std::size_t i = 0; i < source.count; ++i) {
        row.entries.clear();
        source.make(i, row);
        collector.add(row);
        if (first_finder) {
            const Cell* cell = nullptr;
            first_finder->find(row, &cell);
            first.push_back(*cell);
        }
    }
    const std::vector<std::string>& all_columns = collector.columns();

    // Sorting by a column no row has, or by one twice, orders nothing more.
    std::vector<std::string> keys;
    const NameSet present(all_columns.begin(), all_columns.end());
    for (const auto& key : requested) {
        if (present.contains(key) && std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(key);
        }
    }
    if (!keys.empty() && keys[0] != requested[0]) {
        first = key_column(source, keys[0], config.default_values);
    }
    const std::vector<std::uint32_t> order =
        sorted_order(source, keys, first, config.default_values, options.reverse);

    const HumanReadableFn transform = options.human_readable ? make_human_readable(config) : HumanReadableFn();
    const std::vector<std::string> columns = shown_columns(all_columns, config, options);
    ColumnLookup lookup(columns);
    const auto print = [&](auto& writer) {
        for (const std::uint32_t i : order) {
            row.entries.clear();
            source.make(i, row);
            if (transform) {
                transform(row);
            }
            reshape_row(row, lookup, columns);
            writer.add(row);
        }
        writer.finish();
    };
    if (options.format == "json") {
        JsonWriter writer(columns, out);
        print(writer);
    } else {
        DelimitedWriter writer(columns, options.format == "tsv" ? '\t' : ',', options.no_header, out);
        print(writer);
    }
}

}  // namespace vantel::table
