// The table renderer: random rows (every cell kind, any text), every format,
// sort order, column choice, aggregation and the human-readable units.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "lib/table/cell.h"
#include "lib/table/row.h"
#include "lib/table/table_config.h"
#include "lib/table/table_render.h"

namespace {

using namespace vantel::table;

// A small pool of column names so that rows share columns; fuzzed names
// come in too.
const std::vector<std::string> kColumns = {"NodeId", "Size", "Usage", "Name", "Kind", "Count_TOTAL", ""};

// One bool picks between a free text of up to 16 characters and a name from the pool. The range
// includes both ends, hence the size minus one.
std::string column_name(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) {
        return input.ConsumeRandomLengthString(16);
    }
    return kColumns[input.ConsumeIntegralInRange<std::size_t>(0, kColumns.size() - 1)];
}

// The default branch is value 5, a text. Once the input is used up the range yields its minimum,
// so further cells are empty ones. The floating-point call gives finite numbers only, so NaN and
// infinity do not come from here.
Cell any_cell(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            return Cell();
        case 1:
            return Cell(input.ConsumeBool());
        case 2:
            return Cell(input.ConsumeIntegral<std::int64_t>());
        case 3:
            return Cell(input.ConsumeIntegral<std::uint64_t>());
        case 4:
            return Cell(input.ConsumeFloatingPoint<double>());
        default:
            return Cell(input.ConsumeRandomLengthString(24));
    }
}

// The combining function of an aggregation: one row per group with the
// group's key and a count.
Row count_rows(const Row& prefix, std::span<const Row> rows) {
    Row row = prefix;
    // The pool holds this name too, so fuzzed sort and column choices can refer to the count.
    row["Count_TOTAL"] = static_cast<std::uint64_t>(rows.size());
    return row;
}

}  // namespace

// Values are consumed in a fixed order, so adding or moving a Consume call changes what saved
// inputs mean. No exception is caught: one that leaves render_table ends the run as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);

    TableConfig config;
    // The configuration is constant except for the default visible columns. Its names come from
    // kColumns, so random rows often hit the units, renaming and alignment rules.
    config.cols_order = {"NodeId", "Size", "Usage", "Name"};
    config.col_units = ColUnits{{"Size", "bytes"}, {"Usage", "%"}};
    config.col_names = {{"Usage", "Use%"}};
    config.right_align = {"Size", "Usage"};
    config.aggregations = {{"node", {"Name", "Kind"}, count_rows}, {"all", {"NodeId", "Name"}, count_rows}};
    config.aggr_drop = {"Kind"};
    if (input.ConsumeBool()) {
        config.default_visible_columns = {"NodeId", "Name"};
    }
    config.default_values = {{"Size", Cell(std::uint64_t{0})}};

    TableOptions options;
    static const char* const kFormats[] = {"pretty", "json", "tsv", "csv", "other"};
    options.format = kFormats[input.ConsumeIntegralInRange(0, 4)];
    options.human_readable = input.ConsumeBool();
    options.reverse = input.ConsumeBool();
    options.no_header = input.ConsumeBool();
    options.all_columns = input.ConsumeBool();
    options.sort_by = input.ConsumeRandomLengthString(32);
    for (int i = input.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        options.columns.push_back(column_name(input));
    }
    for (int i = input.ConsumeIntegralInRange(0, 2); i > 0; --i) {
        // Both names are keys of config.aggregations, and the same one may be drawn twice.
        options.aggregate.push_back(input.ConsumeBool() ? "node" : "all");
    }

    Rows rows;
    // Stops when the input runs out, so short inputs do not add rows without content, and a table
    // with no rows is possible.
    for (int r = input.ConsumeIntegralInRange(0, 12); r > 0 && input.remaining_bytes() > 0; --r) {
        Row& row = rows.emplace_back();
        for (int c = input.ConsumeIntegralInRange(0, 6); c > 0; --c) {
            // Drawn in a statement of its own so that the name is consumed before the cell; in a
            // single assignment the right side would be evaluated first.
            const std::string name = column_name(input);
            row[name] = any_cell(input);
        }
    }

    std::ostringstream out;
    render_table(rows, config, options, out);
    return 0;
}
