#include "lib/table/streamed_render.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

const std::vector<std::string> kColumns = {"Host", "Disk", "Size", "Usage", "Note", "Extra"};

// Cells with ties on every column, mixed kinds in one column, nulls, text
// that needs quoting and escaping, and a size and a fraction for -H.
const std::vector<std::vector<Cell>> kCells = {
    {"b", 2, std::uint64_t{3} << 30, 0.5, "x,y", Null{}},
    {"a", 2, std::uint64_t{1} << 20, 0.25, "q\"uote", Null{}},
    {"b", 1, std::uint64_t{5}, Null{}, "é\ttab", Null{}},
    {"a", 2, std::uint64_t{7}, 0.75, "line\nfeed", Null{}},
    {Null{}, "text", Null{}, 0.0, Null{}, Null{}},
    {"c", 1, std::uint64_t{2}, Null{}, Null{}, true},
    {"b", 1, std::uint64_t{5}, Null{}, "same keys as the third", Null{}},
    {"a", -3, std::uint64_t{9}, 1.0, "", Null{}},
};

TableConfig fixture_config() {
    return {.cols_order = {"Host", "Disk", "Size", "Usage", "Note"},
            .col_units = ColUnits{{"Usage", "%"}, {"Size", "bytes"}},
            .right_align = {"Size"},
            .default_visible_columns = {"Host", "Disk", "Size"}};
}

Rows whole_rows(std::size_t count) {
    Rows rows;
    for (std::size_t r = 0; r < count; ++r) {
        Row& row = rows.emplace_back();
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            row[kColumns[c]] = kCells[r][c];
        }
    }
    return rows;
}

// Counts the cells made, per column name. Texts are handed out as copies
// kept in the row's texts, as a source that formats them does.
RowSource source_of(std::size_t count, std::map<std::string, int>* made = nullptr) {
    return {.count = count,
            .columns = kColumns,
            .cells = [made](std::size_t row, std::span<const std::size_t> wanted, RowTexts& texts,
                            std::span<CellRef> out) {
                for (std::size_t k = 0; k < wanted.size(); ++k) {
                    if (made != nullptr) {
                        ++(*made)[kColumns[wanted[k]]];
                    }
                    const CellRef cell = view_of(kCells[row][wanted[k]]);
                    out[k] = cell.kind == CellRef::Kind::Text ? CellRef(texts.keep(cell.text)) : cell;
                }
            }};
}

std::string streamed(std::size_t count, const TableConfig& config, const TableOptions& options) {
    std::ostringstream out;
    render_streamed(source_of(count), config, options, out);
    return out.str();
}

// Cells made on demand print exactly what the whole table prints, for every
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
        {.human_readable = true, .sort_by = "Usage", .reverse = true, .format = "csv"},
        {.format = "tsv", .all_columns = true},
        {.sort_by = "Nothing", .format = "json"},
        {.sort_by = "Host", .format = "pretty"},
        {.sort_by = "Usage,Note", .reverse = true, .format = "pretty", .all_columns = true},
        {.human_readable = true, .sort_by = "Size", .format = "pretty", .all_columns = true},
        {.format = "pretty", .no_header = true, .columns = {"Note", "Extra", "Size"}},
        {.format = "pretty", .no_header = true},
        {.sort_by = "Host", .format = "none"},
    };
    const TableConfig config = fixture_config();
    for (const auto& options : cases) {
        SCOPED_TRACE("format " + options.format + ", sort " + options.sort_by + (options.reverse ? ", reverse" : ""));
        for (const std::size_t count : {kCells.size(), std::size_t{1}, std::size_t{0}}) {
            EXPECT_EQ(streamed(count, config, options), render(whole_rows(count), config, options)) << count << " rows";
        }
    }
}

TEST(StreamedRender, AggregationRendersTheWholeTable) {
    TableConfig config = fixture_config();
    config.aggregations.push_back({.name = "host",
                                   .columns = {"Disk", "Size", "Usage", "Note", "Extra"},
                                   .combine = [](const Row& prefix, std::span<const Row> group) {
                                       Row row = prefix;
                                       row["Count"] = group.size();
                                       return row;
                                   }});
    const TableOptions options{.aggregate = {"host"}, .sort_by = "Host", .format = "json", .all_columns = true};
    const std::string whole = render(whole_rows(kCells.size()), config, options);
    EXPECT_NE(whole.find("\"Count\": 3"), std::string::npos) << whole;
    EXPECT_EQ(streamed(kCells.size(), config, options), whole);
}

// The point of streaming: the first sort key is made once per row to sort
// and the shown cells once to print; the second key only for the rows that
// tie on the first (hosts "a" and "b", three rows each); no other cell.
TEST(StreamedRender, MakesOnlyKeysOfTiedRowsAndShownCells) {
    std::map<std::string, int> made;
    std::ostringstream out;
    render_streamed(source_of(kCells.size(), &made), fixture_config(), {.sort_by = "Host,Note", .format = "csv"}, out);
    EXPECT_EQ(made, (std::map<std::string, int>{{"Host", 16}, {"Disk", 8}, {"Size", 8}, {"Note", 6}}));
}

// Each prefetch stage of a source is told of each row (stages - s) *
// kPrefetchRows places before it is made: in row order while the first
// sort key is read, then in print order.
TEST(StreamedRender, TellsEachPrefetchStageOfItsRowAhead) {
    const std::size_t count = 2 * kPrefetchRows + 12;
    std::vector<std::size_t> printed;
    std::vector<std::size_t> far, near;
    const RowSource source{.count = count,
                           .columns = kColumns,
                           .cells =
                               [&](std::size_t row, std::span<const std::size_t> wanted, RowTexts&,
                                   std::span<CellRef> out) {
                                   for (std::size_t k = 0; k < wanted.size(); ++k) {
                                       if (kColumns[wanted[k]] == "Size") {
                                           printed.push_back(row);
                                       }
                                       out[k] = view_of(kCells[row % kCells.size()][wanted[k]]);
                                   }
                               },
                           .prefetch = {[&](std::size_t row) { far.push_back(row); },
                                        [&](std::size_t row) { near.push_back(row); }}};
    std::ostringstream out;
    render_streamed(source, fixture_config(), {.sort_by = "Host", .reverse = true, .format = "json"}, out);
    ASSERT_EQ(printed.size(), count);
    const auto expected = [&](std::size_t ahead) {
        std::vector<std::size_t> rows;
        for (std::size_t row = ahead; row < count; ++row) {
            rows.push_back(row);
        }
        rows.insert(rows.end(), printed.begin() + static_cast<std::ptrdiff_t>(ahead), printed.end());
        return rows;
    };
    EXPECT_EQ(far, expected(2 * kPrefetchRows));
    EXPECT_EQ(near, expected(kPrefetchRows));
}

// Before each pass over the rows the source is told which columns that
// pass makes: the first sort key, then the shown columns (once to measure
// and once to print a pretty table), or every column when -H rewrites rows.
TEST(StreamedRender, TellsTheSourceTheColumnsOfEachPass) {
    struct PassCase {
        std::string name;
        TableOptions options;
        std::vector<std::vector<std::string>> passes;
    };
    const std::vector<std::string> shown = {"Host", "Disk", "Size"};
    const std::vector<PassCase> cases = {
        {"sorted csv", {.sort_by = "Host,Note", .format = "csv"}, {{"Host"}, shown}},
        {"sorted pretty", {.sort_by = "Disk"}, {{"Disk"}, shown, shown}},
        {"unsorted json of one column", {.format = "json", .columns = {"Note"}}, {{"Note"}}},
        {"human-readable", {.human_readable = true, .format = "tsv"}, {kColumns}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        RowSource source = source_of(kCells.size());
        std::vector<std::vector<std::string>> passes;
        source.expect = [&](std::span<const std::size_t> wanted) {
            std::vector<std::string> names;
            for (const std::size_t column : wanted) {
                names.push_back(kColumns[column]);
            }
            passes.push_back(names);
        };
        std::ostringstream out;
        render_streamed(source, fixture_config(), c.options, out);
        EXPECT_EQ(passes, c.passes);
    }
}

}  // namespace
}  // namespace vantel::table
