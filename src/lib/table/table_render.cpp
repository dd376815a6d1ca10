/*
 * Takes rows through the stages of a table: aggregate, sort, convert to readable text, choose
 * columns, write. The stages share one Rows object and change it in place, so their order matters.
 * Column names are collected once, after aggregation, and serve both the sort key filter and the
 * column choice.
 */
#include "lib/table/table_render.h"

#include <algorithm>
#include <stdexcept>

#include "lib/table/aggregate.h"
#include "lib/table/human_readable.h"
#include "lib/table/row_index.h"
#include "lib/table/table_formats.h"

namespace vantel::table {

// Empty parts are kept: "A,,B" gives A, an empty name and B, and an empty text gives one empty
// name.
std::vector<std::string> split_sort_keys(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        parts.push_back(text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos) {
            return parts;
        }
        // After a trailing comma begin equals the text's length, which substr still accepts, so
        // "A," ends with an empty part.
        begin = comma + 1;
    }
}

namespace {

void apply_aggregations(Rows& rows, const TableConfig& config, const TableOptions& options) {
    // With no aggregations configured, requested names are ignored instead of rejected.
    if (config.aggregations.empty()) {
        return;
    }
    // Names apply in the order given, each working on the rows the previous one left.
    for (const auto& name : options.aggregate) {
        const auto it = std::find_if(config.aggregations.begin(), config.aggregations.end(),
                                     [&](const Aggregation& a) { return a.name == name; });
        if (it == config.aggregations.end()) {
            throw std::invalid_argument("unknown aggregation " + name);
        }
        aggregate_table(rows, it->columns, it->combine, config.aggr_drop);
    }
}

}  // namespace

std::vector<std::string> shown_columns(const std::vector<std::string>& all_columns, const TableConfig& config,
                                       const TableOptions& options) {
    NameSet remaining(all_columns.begin(), all_columns.end());
    std::vector<std::string> order;
    for (const auto& name : config.cols_order) {
        if (const auto it = remaining.find(name); it != remaining.end()) {
            order.push_back(name);
            // Erasing makes a name declared twice appear once and leaves only undeclared names for
            // the tail.
            remaining.erase(it);
        }
    }
    order.insert(order.end(), remaining.begin(), remaining.end());

    // A given column list replaces the default set; the two are not merged.
    const NameSet visible = options.columns.empty()
                                ? config.default_visible_columns
                                : NameSet(options.columns.begin(), options.columns.end());
    if (!visible.empty() && !options.all_columns) {
        // Filtering keeps the order, so asking for B, A still prints A first if it is declared
        // first.
        std::erase_if(order, [&](const std::string& name) { return !visible.contains(name); });
    }
    return order;
}

void render_table(Rows& rows, const TableConfig& config, const TableOptions& options, std::ostream& out) {
    apply_aggregations(rows, config, options);

    const std::vector<std::string> all_columns = collect_columns(rows);

    if (!options.sort_by.empty()) {
        const NameSet present(all_columns.begin(), all_columns.end());
        std::vector<std::string> keys = split_sort_keys(options.sort_by);
        // Unknown sort names are dropped silently; if none remain, the rows keep their order.
        std::erase_if(keys, [&](const std::string& name) { return !present.contains(name); });
        sort_rows(rows, keys, &config.default_values, options.reverse);
    }

    if (options.human_readable) {
        // The transformer can be empty, and then the raw values are printed. It runs after the
        // sort because text such as 1'024 would sort before 15.0.
        if (const HumanReadableFn transform = make_human_readable(config)) {
            for (auto& row : rows) {
                transform(row);
            }
        }
    }

    // The names were collected before the conversion, so a column that only the transformer adds
    // is not shown.
    const std::vector<std::string> columns = shown_columns(all_columns, config, options);
    ColumnLookup lookup(columns);
    for (auto& row : rows) {
        reshape_row(row, lookup, columns);
    }

    if (options.format == "pretty") {
        write_pretty(rows, columns, config, options.no_header, out);
    } else if (options.format == "json") {
        write_json(rows, columns, out);
    } else if (options.format == "tsv") {
        write_delimited(rows, columns, '\t', options.no_header, out, options.escape_controls);
    } else if (options.format == "csv") {
        write_delimited(rows, columns, ',', options.no_header, out, options.escape_controls);
    }
}

}  // namespace vantel::table
