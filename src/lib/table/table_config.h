#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lib/table/cell.h"
#include "lib/table/row.h"

namespace vantel::table {

using NameSet = std::set<std::string, std::less<>>;

// Rewrites one row in place for --human-readable.
using HumanReadableFn = std::function<void(Row&)>;

// Builds the row that stands for one group of rows: `prefix` maps every
// grouping column to the group's value (null when the rows lack it).
using CombineFn = std::function<Row(const Row& prefix, std::span<const Row> rows)>;

struct Aggregation {
    std::string name{};                  // the --aggregate choice
    std::vector<std::string> columns{};  // columns folded away
    CombineFn combine{};
};

// Column name to unit, "bytes" or "%", applied in this order.
using ColUnits = std::vector<std::pair<std::string, std::string>>;

// What a table offers: its columns and how to present them. Fill it with
// designated initializers; every member but cols_order may stay empty (each
// has an initializer, so omitting members draws no warning).
struct TableConfig {
    std::vector<std::string> cols_order{};
    // Default of --sort-by; absent or empty means cols_order.
    std::optional<std::vector<std::string>> default_sort_order{};
    HumanReadableFn human_readable_fn{};
    std::vector<Aggregation> aggregations{};
    NameSet aggr_drop{};
    // When present (even empty) the renderer converts these units itself
    // under --human-readable and then calls human_readable_fn.
    std::optional<ColUnits> col_units{};
    std::map<std::string, std::string, std::less<>> col_names{};
    NameSet right_align{};
    // Empty means every column.
    NameSet default_visible_columns{};
    // Sort key for rows that lack the column.
    std::map<std::string, Cell, std::less<>> default_values{};
};

// The parsed output options, independent of the argument parser.
struct TableOptions {
    std::vector<std::string> aggregate{};
    bool human_readable = false;
    std::string sort_by{};
    bool reverse = false;
    std::string format = "pretty";
    bool no_header = false;
    std::vector<std::string> columns{};  // empty: not given
    bool all_columns = false;
    // TSV and CSV escape controls in their fields (the output is a
    // terminal); pretty always does, JSON never needs to.
    bool escape_controls = false;
};

}  // namespace vantel::table
