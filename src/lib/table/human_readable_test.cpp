/*
 * Checks the row transformer first by itself, on single cells and on the order of its two stages,
 * and then through whole tables rendered in several formats. The parameterised tests take their
 * cases from the lists below them, and the PrintTo overloads give those cases readable names in
 * failure messages.
 */
#include "lib/table/human_readable.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/table/table_output.h"
#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

struct UnitCase {
    std::string unit;
    Cell before;
    Cell after;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// UnitCase.
void PrintTo(const UnitCase& c, std::ostream* os) {
    *os << c.unit << " ";
    PrintTo(c.before, os);
}

class TableHumanReadableUnits : public ::testing::TestWithParam<UnitCase> {};

TEST_P(TableHumanReadableUnits, ConvertsTheCell) {
    const auto& c = GetParam();
    const auto transform = make_human_readable({.col_units = ColUnits{{"C", c.unit}}});
    Row row{{"C", c.before}, {"Other", 1536}};
    transform(row);
    EXPECT_EQ(*row.find("C"), c.after);
    EXPECT_EQ(*row.find("Other"), Cell(1536));  // columns without a unit stay raw
}

// Integers and doubles share one path, so 1536 and 1536.0 give the same text. A percentage takes
// the cell as a fraction: the integer 1 is 100.0%, not 1%. Null differs by unit: it stays null for
// bytes and becomes the text "None" for percent.
INSTANTIATE_TEST_SUITE_P(TableCases, TableHumanReadableUnits,
    ::testing::Values(UnitCase{"bytes", 1536, "1.50 kiB"}, UnitCase{"bytes", std::uint64_t{1024}, "1'024"},
                      UnitCase{"bytes", 15, "15.0"}, UnitCase{"bytes", 1536.0, "1.50 kiB"},
                      UnitCase{"bytes", std::int64_t{16106127360}, "15.0 GiB"},
                      // A size the row leaves null stays null rather than failing.
                      UnitCase{"bytes", Null{}, Null{}}, UnitCase{"%", 0.1234, "12.3%"}, UnitCase{"%", 1, "100.0%"},
                      UnitCase{"%", 0.0, "0.0%"}, UnitCase{"%", Null{}, "None"},
                      // Text is already for people.
                      UnitCase{"%", "n/a", "n/a"}, UnitCase{"bytes", "n/a", "n/a"}));

// The transformer looks cells up with find(); going through operator[] would create the missing
// column.
TEST(TableHumanReadable, ColumnAbsentFromRowIsNotAdded) {
    const auto transform = make_human_readable({.col_units = ColUnits{{"Usage", "%"}}});
    Row row{{"A", 1}};
    transform(row);
    EXPECT_EQ(row, (Row{{"A", 1}}));
}

TEST(TableHumanReadable, UnitsFirstThenTheTableFunction) {
    std::vector<Cell> seen;
    // The function records S before overwriting it, so the test can tell what the unit stage left
    // there: 1536 must already read 1.50 kiB. `seen` is captured by reference and has to outlive
    // the transformer.
    const TableConfig config{.human_readable_fn = [&](Row& row) { seen.push_back(*row.find("S")); row["S"] = "fn"; },
                             .col_units = ColUnits{{"S", "bytes"}}};
    Row row{{"S", 1536}};
    make_human_readable(config)(row);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Cell("1.50 kiB"));
    EXPECT_EQ(*row.find("S"), Cell("fn"));
}

TEST(TableHumanReadable, FunctionAloneAndNothingAtAll) {
    const auto fn = make_human_readable({.human_readable_fn = [](Row& row) { row["S"] = "x"; }});
    ASSERT_TRUE(fn);
    Row row{{"S", 1}};
    fn(row);
    EXPECT_EQ(*row.find("S"), Cell("x"));
    // With neither units nor a function the result is an empty std::function, which tests false;
    // callers must check it before the call.
    EXPECT_FALSE(make_human_readable({}));
    // An empty unit map still makes a transformer, which changes nothing.
    EXPECT_TRUE(make_human_readable({.col_units = ColUnits{}}));
}

TEST(TableHumanReadable, UnknownUnitIsRejectedWhenTheTableIsBuilt) {
    // No row is added: the constructor alone has to throw.
    EXPECT_THROW(TableOutput({.cols_order = {"A"}, .col_units = ColUnits{{"A", "kg"}}}), std::invalid_argument);
}

struct NullFormatCase {
    std::string format;
    bool human_readable;
    std::string expected;
};

void PrintTo(const NullFormatCase& c, std::ostream* os) {
    *os << c.format << (c.human_readable ? " -H" : "");
}

class TableHumanReadableNulls : public ::testing::TestWithParam<NullFormatCase> {};

// Without -H the transformer must not run, so both nulls reach the format untouched.
TEST_P(TableHumanReadableNulls, PercentNullIsNoneOnlyWithH) {
    const auto& c = GetParam();
    const Rows rows{Row{{"P", Null{}}, {"S", Null{}}}};
    const TableConfig config{.cols_order = {"P", "S"}, .col_units = ColUnits{{"P", "%"}, {"S", "bytes"}}};
    EXPECT_EQ(render(rows, config, {.human_readable = c.human_readable, .format = c.format}), c.expected);
}

// In CSV the null percentage reads None while the null size is an empty field. In JSON the first
// becomes a quoted string and the second stays the literal null, so -H changes the type a reader
// sees for P.
INSTANTIATE_TEST_SUITE_P(TableFormats, TableHumanReadableNulls,
    ::testing::Values(NullFormatCase{"csv", true, "P,S\nNone,\n"}, NullFormatCase{"csv", false, "P,S\n,\n"},
                      NullFormatCase{"tsv", true, "P\tS\nNone\t\n"},
                      NullFormatCase{"json", true, "[\n  {\n    \"P\": \"None\",\n    \"S\": null\n  }\n]"},
                      NullFormatCase{"json", false, "[\n  {\n    \"P\": null,\n    \"S\": null\n  }\n]"},
                      NullFormatCase{"pretty", true,
                                     "┌──────┬──────┐\n│ P    │ S    │\n├──────┼──────┤\n│ None │      │\n└──────┴──────┘\n"}));

}  // namespace
}  // namespace vantel::table
