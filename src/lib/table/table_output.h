#pragma once

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "lib/arg_parser/arg_parser.h"
#include "lib/arg_parser/parsed_args.h"
#include "lib/table/aggregate.h"
#include "lib/table/cell.h"
#include "lib/table/row.h"
#include "lib/table/row_source.h"
#include "lib/table/table_config.h"
#include "lib/table/table_render.h"

namespace vantel::table {

// The renderer of every table. A command registers the output options with
// one instance in its option step and dumps its rows with another one built
// from the data:
//
//   // add_options:
//   TableOutput({.col_units = ColUnits{}}).add_options(parser);
//   // do_:
//   Rows rows;
//   Row& row = rows.emplace_back();
//   row["NodeId"] = pdisk.nodeid();
//   row["Usage"] = 0.25;
//   TableOutput({.cols_order = {"NodeId", "Usage"},
//                .col_units = ColUnits{{"Usage", "%"}},
//                .right_align = {"Usage"},
//                .default_visible_columns = {"NodeId"}})
//       .dump(rows, args);
class TableOutput {
public:
    // Throws std::invalid_argument for a unit other than "bytes" and "%".
    explicit TableOutput(TableConfig config);

    // Adds the group "Output format control" with the output options.
    void add_options(ArgumentParser& parser) const;

    // Prints the rows to `out` as the parsed options ask and rewrites them in
    // place (aggregated, sorted, converted, reduced to the shown columns).
    // Null rows print nothing.
    void dump(Rows* rows, const ParsedArgs& args, std::ostream& out = std::cout) const;
    void dump(Rows& rows, const ParsedArgs& args, std::ostream& out = std::cout) const { dump(&rows, args, out); }
    // The same output from rows made on demand (see RowSource): for tables
    // too big to hold whole.
    void dump(const RowSource& source, const ParsedArgs& args, std::ostream& out = std::cout) const;

    // Reads the output options from a parse result; options this instance
    // does not have (and any that were never registered) take their defaults.
    TableOptions options_from(const ParsedArgs& args) const;

    // Default of --sort-by: the default sort order joined by ",".
    std::string default_sort_by() const;
    bool has_human_readable() const { return config_.col_units.has_value() || bool(config_.human_readable_fn); }
    const TableConfig& config() const { return config_; }

    // aggregate_table with this table's aggr_drop.
    void aggregate_table(Rows& rows, const std::vector<std::string>& columns, const CombineFn& combine) const;

private:
    TableConfig config_;
};

}  // namespace vantel::table
