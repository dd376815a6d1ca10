/*
 * Pins down how cells print, how they compare, which kind a constructor stores and how a Row
 * treats its columns. Printing and comparing are table driven: each parameter struct carries the
 * input and the expected result, one TEST_P body does the check, and the instantiations supply the
 * cases, so a new case is one more entry in a list. The Cell constructors and Row have plain tests
 * at the end.
 */
#include "lib/table/cell.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

struct TextCase {
    Cell cell;
    std::string text;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter of a
// failing case.
void PrintTo(const TextCase& c, std::ostream* os) {
    PrintTo(c.cell, os);
    *os << " -> \"" << c.text << "\"";
}

class TableCellText : public ::testing::TestWithParam<TextCase> {};

// Runs for both lists below, the general kinds and the fractions.
TEST_P(TableCellText, RendersAsEveryTextFormatPrintsIt) {
    EXPECT_EQ(cell_text(GetParam().cell), GetParam().text);
}

// The limits check the longest integer texts, 20 characters each. 4000000000 does not fit a signed
// 32-bit integer, so it would print as a negative number if the cell took it as one. The accented
// letter is two UTF-8 bytes that must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(TableKinds, TableCellText,
    ::testing::Values(TextCase{Null{}, ""}, TextCase{true, "True"}, TextCase{false, "False"},
                      TextCase{std::int64_t{-42}, "-42"},
                      TextCase{std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
                      TextCase{std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
                      TextCase{std::uint32_t{4000000000u}, "4000000000"}, TextCase{"h\xc3\xa9llo", "h\xc3\xa9llo"}));

// Shortest round-trip digits, always a fractional part in positional form,
// exponent form (sign, two digits at least) below 1e-4 and from 1e16.
INSTANTIATE_TEST_SUITE_P(TableFractions, TableCellText,
    ::testing::Values(TextCase{10.0, "10.0"}, TextCase{0.25, "0.25"}, TextCase{1e-05, "1e-05"},
                      TextCase{1e16, "1e+16"}, TextCase{0.0, "0.0"}, TextCase{-0.0, "-0.0"}, TextCase{-0.5, "-0.5"},
                      TextCase{0.1, "0.1"}, TextCase{1.0 / 3, "0.3333333333333333"},
                      TextCase{0.0001, "0.0001"}, TextCase{0.00012, "0.00012"}, TextCase{1.5e-05, "1.5e-05"},
                      TextCase{-1e-07, "-1e-07"}, TextCase{9999999999999998.0, "9999999999999998.0"},
                      TextCase{123456789.125, "123456789.125"}, TextCase{1.2345678901234568e+17, "1.2345678901234568e+17"},
                      TextCase{1e100, "1e+100"}, TextCase{5e-324, "5e-324"}, TextCase{1e22, "1e+22"},
                      TextCase{std::numeric_limits<double>::infinity(), "inf"},
                      TextCase{-std::numeric_limits<double>::infinity(), "-inf"},
                      TextCase{std::numeric_limits<double>::quiet_NaN(), "nan"},
                      TextCase{-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
                      TextCase{-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
                      TextCase{-0.00012345678901234567, "-0.00012345678901234567"},
                      TextCase{-1234567890123456.8, "-1234567890123456.8"}));

struct CompareCase {
    Cell a;
    Cell b;
    int expected;  // sign of compare_cells(a, b)
};

// Prints both operands, as the kinds involved matter as much as the values.
void PrintTo(const CompareCase& c, std::ostream* os) {
    PrintTo(c.a, os);
    *os << " vs ";
    PrintTo(c.b, os);
}

class TableCellCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(TableCellCompare, OrdersByValueAcrossKinds) {
    const auto& [a, b, expected] = GetParam();
    EXPECT_EQ(compare_cells(a, b), expected);
    // The swapped call checks that the order is antisymmetric and also reaches the mirrored
    // branches, such as double against int64 for a case listed as int64 against double, so a pair
    // needs listing only once.
    EXPECT_EQ(compare_cells(b, a), -expected);
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kUint64Max = std::numeric_limits<std::uint64_t>::max();

// Two cases traced: 9007199254740993 against 9007199254740992.0 compares the integer with the
// truncated double, which is one less, and gives 1, where a conversion to double would give 0. For
// -3 against -2.5 the double truncates to -2, and -3 < -2 gives -1.
INSTANTIATE_TEST_SUITE_P(TableCases, TableCellCompare,
    ::testing::Values(
        // numbers by value whatever their kind
        CompareCase{std::int64_t{-1}, std::uint64_t{0}, -1}, CompareCase{std::int64_t{5}, std::uint64_t{5}, 0},
        CompareCase{kUint64Max, kInt64Max, 1}, CompareCase{std::int64_t{2}, 2.5, -1},
        CompareCase{2.5, std::uint64_t{3}, -1}, CompareCase{std::int64_t{3}, 3.0, 0},
        CompareCase{true, std::int64_t{1}, 0}, CompareCase{false, 0.5, -1}, CompareCase{true, false, 1},
        // exact beyond double precision: 2^53 + 1 is not equal to 2^53 as a double
        CompareCase{std::int64_t{9007199254740993}, 9007199254740992.0, 1},
        CompareCase{kUint64Max, 18446744073709551616.0, -1}, CompareCase{std::int64_t{-3}, -2.5, -1},
        CompareCase{std::uint64_t{1}, -0.5, 1},
        // texts by character codes
        CompareCase{"a", "b", -1}, CompareCase{"B", "a", -1}, CompareCase{"ab", "a", 1},
        CompareCase{"\xc3\xa9", "z", 1},
        // kinds that do not compare: null first, then numbers, then text
        CompareCase{Null{}, Null{}, 0}, CompareCase{Null{}, std::int64_t{-5}, -1}, CompareCase{Null{}, "", -1},
        CompareCase{1e300, "0", -1}, CompareCase{true, "True", -1},
        // NaN after every other number, equal to itself, so sorting stays well defined
        CompareCase{std::numeric_limits<double>::quiet_NaN(), 1e300, 1},
        CompareCase{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(), 0},
        CompareCase{std::numeric_limits<double>::quiet_NaN(), "x", -1}));

// Checks the stored alternative rather than the value, because compare_cells treats an int64 7 and
// a uint64 7 as equal and would not notice a wrong kind. A float is widened to double, and a bool
// must not fall into the integer constructor.
TEST(TableCellModel, IntegerWidthsLandInTheirSignedness) {
    EXPECT_TRUE(std::holds_alternative<std::uint64_t>(Cell(std::uint32_t{7})));
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(Cell(std::int32_t{-7})));
    EXPECT_TRUE(std::holds_alternative<double>(Cell(1.5f)));
    EXPECT_TRUE(std::holds_alternative<std::string>(Cell(std::string_view("x"))));
    EXPECT_TRUE(std::holds_alternative<bool>(Cell(true)));
}

// Assigning through [] adds a missing column at the end, find returns null for an absent one, and
// erase reports whether it removed something, so the second erase of "b" returns false.
TEST(TableCellModel, RowKeepsInsertionOrderAndFindsByName) {
    Row row;
    row["b"] = 1;
    row["a"] = "x";
    row["b"] = 2;  // overwrite keeps the position
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row.entries[0].first, "b");
    EXPECT_EQ(row.entries[1].first, "a");
    EXPECT_EQ(*row.find("b"), Cell(2));
    EXPECT_EQ(row.find("c"), nullptr);
    EXPECT_TRUE(row.erase("b"));
    EXPECT_FALSE(row.contains("b"));
    EXPECT_FALSE(row.erase("b"));
}

}  // namespace
}  // namespace vantel::table
