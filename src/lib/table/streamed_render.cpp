#include "lib/table/streamed_render.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "lib/table/column_name.h"
#include "lib/table/human_readable.h"
#include "lib/table/row_index.h"
#include "lib/table/table_formats.h"
#include "lib/table/table_render.h"

namespace vantel::table {

namespace {

using Order = std::vector<std::uint32_t>;

bool streamable(const RowSource& source, const TableConfig& config, const TableOptions& options) {
    if (!config.aggregations.empty() && !options.aggregate.empty()) {
        return false;
    }
    if (source.count > UINT32_MAX) {
        return false;
    }
    return options.format == "pretty" || options.format == "json" || options.format == "tsv" ||
           options.format == "csv";
}

class SourceRows {
public:
    explicit SourceRows(const RowSource& source)
        : source_(source), names_(source.columns.begin(), source.columns.end()), every_(names_.size()),
          cells_(names_.size()) {
        std::iota(every_.begin(), every_.end(), 0);
    }

    // Row `index` with every column.
    void make(std::size_t index, Row& row) {
        texts_.clear();
        source_.cells(index, every_, texts_, cells_);
        row.entries.clear();
        row.entries.reserve(names_.size());
        for (std::size_t c = 0; c < names_.size(); ++c) {
            row.entries.emplace_back(names_[c], to_cell(cells_[c]));
        }
    }

    // Where a column's cells come from: its first place among the columns
    // (the number of columns when it has none).
    std::size_t position(const std::string& name) const {
        return static_cast<std::size_t>(std::find(source_.columns.begin(), source_.columns.end(), name) -
                                        source_.columns.begin());
    }
    bool has(std::size_t position) const { return position < source_.columns.size(); }
    const std::vector<std::size_t>& every() const { return every_; }

private:
    const RowSource& source_;
    std::vector<ColumnName> names_;
    std::vector<std::size_t> every_;
    std::vector<CellRef> cells_;
    RowTexts texts_;
};

// The cells of some columns of a row, owned: for the sort keys, which
// outlive their row.
void owned_cells(const RowSource& source, std::size_t row, std::span<const std::size_t> columns, RowTexts& texts,
                 std::span<CellRef> made, Cell* out) {
    texts.clear();
    source.cells(row, columns, texts, made);
    for (std::size_t k = 0; k < columns.size(); ++k) {
        out[k] = to_cell(made[k]);
    }
}

void render_whole(const RowSource& source, const TableConfig& config, const TableOptions& options,
                  std::ostream& out) {
    SourceRows maker(source);
    Rows rows(source.count);
    for (std::size_t i = 0; i < source.count; ++i) {
        maker.make(i, rows[i]);
    }
    render_table(rows, config, options, out);
}

// Stable sort of row indices by `compare`; `reverse` sorts in descending
// order and still keeps equal rows in incoming order, as the whole table's
// sort does.
template <class Compare>
void stable_sort_indices(Order::iterator begin, Order::iterator end, bool reverse, Compare compare) {
    if (reverse) {
        std::stable_sort(begin, end, [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) > 0; });
    } else {
        std::stable_sort(begin, end, [&](std::uint32_t a, std::uint32_t b) { return compare(a, b) < 0; });
    }
}

// Sorts one run of rows that tie on the first key by the other keys; only
// this run's key cells are made and held.
void sort_run(const RowSource& source, Order::iterator begin, Order::iterator end,
              const std::vector<std::size_t>& rest, bool reverse) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    const std::size_t width = rest.size();
    std::vector<Cell> cells(size * width);
    RowTexts texts;
    std::vector<CellRef> made(width);
    for (std::size_t r = 0; r < size; ++r) {
        owned_cells(source, begin[r], rest, texts, made, &cells[r * width]);
    }
    Order local(size);
    std::iota(local.begin(), local.end(), 0);
    stable_sort_indices(local.begin(), local.end(), reverse, [&](std::uint32_t a, std::uint32_t b) {
        for (std::size_t k = 0; k < width; ++k) {
            if (const int c = compare_cells(cells[a * width + k], cells[b * width + k]); c != 0) {
                return c;
            }
        }
        return 0;
    });
    Order sorted(size);
    for (std::size_t r = 0; r < size; ++r) {
        sorted[r] = begin[local[r]];
    }
    std::copy(sorted.begin(), sorted.end(), begin);
}

// Tells each prefetch stage of the source of its row ahead of place k, so
// that the row's sources are in the cache when it is made.
template <class RowAt>
void tell_ahead(const RowSource& source, std::size_t k, std::size_t count, RowAt row_at) {
    const std::size_t stages = source.prefetch.size();
    for (std::size_t s = 0; s < stages; ++s) {
        const std::size_t ahead = k + (stages - s) * kPrefetchRows;
        if (ahead < count) {
            source.prefetch[s](row_at(ahead));
        }
    }
}

void expect(const RowSource& source, std::span<const std::size_t> wanted) {
    if (source.expect) {
        source.expect(wanted);
    }
}

// The order in which to print the rows, sorted by the key columns as
// render_table sorts them: by the first key, then each run of ties by the
// rest.
Order sorted_order(const RowSource& source, const std::vector<std::size_t>& keys, bool reverse) {
    Order order(source.count);
    std::iota(order.begin(), order.end(), 0);
    if (keys.empty() || source.count < 2) {
        return order;
    }
    std::vector<Cell> first(source.count);
    RowTexts texts;
    CellRef made;
    expect(source, std::span(keys).first(1));
    for (std::size_t i = 0; i < source.count; ++i) {
        tell_ahead(source, i, source.count, [](std::size_t row) { return row; });
        owned_cells(source, i, std::span(keys).first(1), texts, std::span(&made, 1), &first[i]);
    }
    stable_sort_indices(order.begin(), order.end(), reverse,
                        [&](std::uint32_t a, std::uint32_t b) { return compare_cells(first[a], first[b]); });
    if (keys.size() == 1) {
        return order;
    }
    const std::vector<std::size_t> rest(keys.begin() + 1, keys.end());
    for (auto run = order.begin(); run != order.end();) {
        const auto run_end = std::find_if(run + 1, order.end(), [&](std::uint32_t i) {
            return compare_cells(first[i], first[*run]) != 0;
        });
        if (run_end - run > 1) {
            sort_run(source, run, run_end, rest, reverse);
        }
        run = run_end;
    }
    return order;
}

}  // namespace

void render_streamed(const RowSource& source, const TableConfig& config, const TableOptions& options,
                     std::ostream& out) {
    if (!streamable(source, config, options)) {
        render_whole(source, config, options, out);
        return;
    }
    SourceRows maker(source);

    // The columns of the table are those of its rows: none without rows.
    std::vector<std::string> all_columns;
    if (source.count > 0) {
        for (const auto& name : source.columns) {
            if (std::find(all_columns.begin(), all_columns.end(), name) == all_columns.end()) {
                all_columns.push_back(name);
            }
        }
    }

    // Sorting by a column no row has, or by one twice, orders nothing more.
    std::vector<std::size_t> keys;
    if (!options.sort_by.empty()) {
        for (const auto& name : split_sort_keys(options.sort_by)) {
            const std::size_t position = maker.position(name);
            if (maker.has(position) && std::find(keys.begin(), keys.end(), position) == keys.end()) {
                keys.push_back(position);
            }
        }
    }
    const Order order = sorted_order(source, keys, options.reverse);

    const std::vector<std::string> columns = shown_columns(all_columns, config, options);
    std::vector<std::size_t> positions;
    for (const auto& name : columns) {
        positions.push_back(maker.position(name));
    }
    // -H rewrites whole rows (a conversion may read other columns); without
    // it only the shown cells are made.
    const HumanReadableFn transform = options.human_readable ? make_human_readable(config) : HumanReadableFn();
    ColumnLookup lookup(columns);
    Row row;
    std::vector<CellRef> cells(positions.size());
    RowTexts texts;
    // Hands every row in order to take(), as a whole row or its shown cells.
    const auto each_row = [&](auto&& take) {
        expect(source, transform ? std::span<const std::size_t>(maker.every()) : std::span<const std::size_t>(positions));
        for (std::size_t k = 0; k < order.size(); ++k) {
            tell_ahead(source, k, order.size(), [&](std::size_t place) { return order[place]; });
            const std::uint32_t i = order[k];
            if (transform) {
                maker.make(i, row);
                transform(row);
                reshape_row(row, lookup, columns);
                take(std::as_const(row));
            } else {
                texts.clear();
                source.cells(i, positions, texts, cells);
                take(std::span<const CellRef>(cells));
            }
        }
    };
    const auto print = [&](auto& writer) {
        each_row([&](const auto& made) { writer.add(made); });
        writer.finish();
    };
    if (options.format == "pretty") {
        // The widths need every row: the rows are made twice rather than held.
        PrettyWriter writer(columns, config, options.no_header, out);
        each_row([&](const auto& made) { writer.measure(made); });
        print(writer);
    } else if (options.format == "json") {
        JsonWriter writer(columns, out);
        print(writer);
    } else {
        DelimitedWriter writer(columns, options.format == "tsv" ? '\t' : ',', options.no_header, out,
                               options.escape_controls);
        print(writer);
    }
}

}  // namespace vantel::table
