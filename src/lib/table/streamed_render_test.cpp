#include "lib/table/streamed_render.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

// Rows with ties on every column, mixed kinds in one column, a row lacking
// columns, one with a column of its own, text that needs quoting and
// escaping, and a size and a fraction for -H.
Rows fixture_rows() {
    return {
        Row{{"Host", "b"}, {"Disk", 2}, {"Size", std::uint64_t{3} << 30}, {"Usage", 0.5}, {"Note", "x,y"}},
        Row{{"Host", "a"}, {"Disk", 2}, {"Size", std::uint64_t{1} << 20}, {"Usage", 0.25}, {"Note", "q\"uote"}},
        Row{{"Host", "b"}, {"Disk", 1}, {"Size", std::uint64_t{5}}, {"Usage", Null{}}, {"Note", "é\ttab"}},
        Row{{"Host", "a"}, {"Disk", 2}, {"Size", std::uint64_t{7}}, {"Usage", 0.75}, {"Note", "line\nfeed"}},
        Row{{"Host", Null{}}, {"Disk", "text"}, {"Usage", 0.0}},
        Row{{"Disk", 1}, {"Host", "c"}, {"Size", std::uint64_t{2}}, {"Extra", true}},
        Row{{"Host", "b"}, {"Disk", 1}, {"Size", std::uint64_t{5}}, {"Usage", Null{}}, {"Note", "same key as row 3"}},
        Row{{"Host", "a"}, {"Disk", -3}, {"Size", std::uint64_t{9}}, {"Usage", 1.0}, {"Note", ""}},
    };
}

TableConfig fixture_config() {
    return {.cols_order = {"Host", "Disk", "Size", "Usage", "Note"},
            .col_units = ColUnits{{"Usage", "%"}, {"Size", "bytes"}},
            .right_align = {"Size"},
            .default_visible_columns = {"Host", "Disk", "Size"},
            .default_values = {{"Size", Cell(std::uint64_t{4})}}};
}

RowSource source_of(const Rows& rows, std::vector<int>* made = nullptr) {
    return {.count = rows.size(), .make = [&rows, made](std::size_t i, Row& row) {
                if (made != nullptr) {
                    ++(*made)[i];
                }
                row = rows[i];
            }};
}

std::string streamed(const Rows& rows, const TableConfig& config, const TableOptions& options) {
    std::ostringstream out;
    render_streamed(source_of(rows), config, options, out);
    return out.str();
}

// Rows made on demand print exactly what the whole table prints, for every
// format, sort (ties on the first key included), reverse, -H, column choice
// and header setting.
TEST(StreamedRender, PrintsWhatTheWholeTablePrints) {
    const std::vector<TableOptions> cases = {
        {.sort_by = "Host,Disk,Size,Usage,Note", .format = "json"},
        {.sort_by = "Host,Disk,Size,Usage,Note", .reverse = true, .format = "json"},
        {.sort_by = "Host,Size", .format = "csv", .all_columns = true},
        {.sort_by = "Disk", .reverse = true, .format = "tsv", .no_header = true},
        {.sort_by = "Missing,Disk,Host", .format = "tsv"},
        {.sort_by = "Size,Size,Host", .format = "csv", .columns = {"Size", "Note", "Extra"}},
        {.sort_by = "Usage,Note", .format = "json", .all_columns = true},
        {.human_readable = true, .sort_by = "Size", .format = "json", .all_columns = true},
        {.human_readable = true, .sort_by = "Usage", .reverse = true, .format = "csv", .all_columns = true},
        {.format = "tsv", .all_columns = true},
        {.sort_by = "Nothing", .format = "json"},
        {.sort_by = "Host", .format = "pretty"},
        {.sort_by = "Host", .format = "none"},
    };
    const Rows rows = fixture_rows();
    const TableConfig config = fixture_config();
    for (const auto& options : cases) {
        SCOPED_TRACE("format " + options.format + ", sort " + options.sort_by + (options.reverse ? ", reverse" : ""));
        EXPECT_EQ(streamed(rows, config, options), render(rows, config, options));
    }
    for (const auto& format : {"json", "tsv", "csv", "pretty"}) {
        const TableOptions options{.sort_by = "Host", .format = format};
        EXPECT_EQ(streamed({}, config, options), render({}, config, options)) << format;
        EXPECT_EQ(streamed({Row{{"Host", "only"}}}, config, options), render({Row{{"Host", "only"}}}, config, options))
            << format;
    }
}

TEST(StreamedRender, AggregationRendersTheWholeTable) {
    TableConfig config = fixture_config();
    config.aggregations.push_back({.name = "host", .columns = {"Disk", "Size", "Usage", "Note"},
                                   .combine = [](const Row& prefix, std::span<const Row> group) {
                                       Row row = prefix;
                                       row["Count"] = group.size();
                                       return row;
                                   }});
    const TableOptions options{.aggregate = {"host"}, .sort_by = "Host", .format = "json", .all_columns = true};
    const std::string whole = render(fixture_rows(), config, options);
    EXPECT_NE(whole.find("\"Count\": 3"), std::string::npos) << whole;
    EXPECT_EQ(streamed(fixture_rows(), config, options), whole);
}

// The point of streaming: a row whose first sort key is its own is made
// once for the columns and first key and once to be printed; only rows that
// tie on the first key are made a third time, to sort among themselves.
TEST(StreamedRender, MakesTiedRowsOnceMoreAndNoOthers) {
    const Rows rows = fixture_rows();
    std::vector<int> made(rows.size());
    std::ostringstream out;
    render_streamed(source_of(rows, &made), fixture_config(), {.sort_by = "Host,Disk", .format = "json"}, out);
    // Hosts: "a" three times, "b" three times, null and "c" once each.
    EXPECT_EQ(made, (std::vector<int>{3, 3, 3, 3, 2, 2, 3, 3}));
}

}  // namespace
}  // namespace vantel::table
