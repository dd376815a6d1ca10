/*
 * Checks the row order that sorting leaves behind, mostly read from the rows themselves and not
 * from printed text. Each row carries an Id that names it, so an expected order is a short list of
 * Ids. The rows go through the whole of render_table, which also covers the dropping of unknown
 * sort names and the sort's place before the conversion to text.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lib/table/table_render.h"
#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

// Renders with a format that prints nothing and returns the Id column of the
// rows as they are left behind (sorted, converted).
std::vector<std::string> ids_after(Rows rows, const TableOptions& options, const TableConfig& config = {}) {
    TableOptions quiet = options;
    quiet.format = "none";
    // Clearing the column list keeps Id from being filtered out, since the lookup below
    // dereferences the result without a check.
    quiet.columns = {};
    std::ostringstream out;
    render_table(rows, config, quiet, out);
    EXPECT_EQ(out.str(), "");
    std::vector<std::string> ids;
    for (const auto& row : rows) {
        ids.push_back(cell_text(*row.find("Id")));
    }
    return ids;
}

using Ids = std::vector<std::string>;

TEST(TableSort, NumbersSortNumericallyAndTuplesElementByElement) {
    const Rows rows{Row{{"Id", "a"}, {"G", 2}, {"N", 10}}, Row{{"Id", "b"}, {"G", 1}, {"N", 100}},
                    Row{{"Id", "c"}, {"G", 2}, {"N", 9}}, Row{{"Id", "d"}, {"G", 1}, {"N", 9.5}}};
    // As text, 10 and 100 would come before 9. In the second check G decides first, and N orders
    // only the rows with equal G: 9.5 before 100, then 9 before 10.
    EXPECT_EQ(ids_after(rows, {.sort_by = "N"}), (Ids{"c", "d", "a", "b"}));
    EXPECT_EQ(ids_after(rows, {.sort_by = "G,N"}), (Ids{"d", "b", "c", "a"}));
}

TEST(TableSort, StableAndReverseKeepsEqualKeysInIncomingOrder) {
    const Rows rows{Row{{"Id", "a"}, {"K", 1}}, Row{{"Id", "b"}, {"K", 2}}, Row{{"Id", "c"}, {"K", 1}},
                    Row{{"Id", "d"}, {"K", 2}}, Row{{"Id", "e"}, {"K", 1}}};
    EXPECT_EQ(ids_after(rows, {.sort_by = "K"}), (Ids{"a", "c", "e", "b", "d"}));
    // Reverse is not the sorted list read backwards, which would give d, b, e, c, a. The groups
    // swap places while the rows inside each keep their order.
    EXPECT_EQ(ids_after(rows, {.sort_by = "K", .reverse = true}), (Ids{"b", "d", "a", "c", "e"}));
}

TEST(TableSort, WithoutKnownSortColumnsRowsKeepCallerOrder) {
    const Rows rows{Row{{"Id", "b"}, {"K", 2}}, Row{{"Id", "a"}, {"K", 1}}, Row{{"Id", "c"}, {"K", 3}}};
    const Ids caller{"b", "a", "c"};
    EXPECT_EQ(ids_after(rows, {}), caller);
    // With no usable key, reverse has no effect either.
    EXPECT_EQ(ids_after(rows, {.reverse = true}), caller);
    EXPECT_EQ(ids_after(rows, {.sort_by = "nope,other"}), caller);
    EXPECT_EQ(ids_after(rows, {.sort_by = "nope,other", .reverse = true}), caller);
    // Unknown names among known ones are skipped silently.
    EXPECT_EQ(ids_after(rows, {.sort_by = "nope,K"}), (Ids{"a", "b", "c"}));
}

TEST(TableSort, MissingCellsTakeDefaultValuesElseNull) {
    const Rows rows{Row{{"Id", "three"}, {"K", 3}}, Row{{"Id", "none"}}, Row{{"Id", "one"}, {"K", 1}},
                    Row{{"Id", "null"}, {"K", Null{}}}};
    // A missing cell sorts as null, like a null cell, and before numbers.
    EXPECT_EQ(ids_after(rows, {.sort_by = "K"}), (Ids{"none", "null", "one", "three"}));
    // With a default the missing cell sorts as that value; a null cell stays null.
    EXPECT_EQ(ids_after(rows, {.sort_by = "K"}, {.default_values = {{"K", 2}}}), (Ids{"null", "one", "none", "three"}));
}

TEST(TableSort, MixedKindsInOneColumnNeverFail) {
    const Rows rows{Row{{"Id", "text-b"}, {"K", "b"}}, Row{{"Id", "two"}, {"K", 2}},
                    Row{{"Id", "null"}, {"K", Null{}}}, Row{{"Id", "one-half"}, {"K", 1.5}},
                    Row{{"Id", "true"}, {"K", true}},  Row{{"Id", "text-a"}, {"K", "a"}},
                    Row{{"Id", "missing"}},            Row{{"Id", "big"}, {"K", std::uint64_t{1} << 63}},
                    Row{{"Id", "minus"}, {"K", -1}}};
    // Nulls come first, then numbers, then texts. True counts as 1, between -1 and 1.5, and the
    // value 2 to the power 63 must stay the largest number, though it would be negative as a
    // signed integer. Null and missing are equal, so they keep their incoming order in both
    // directions.
    EXPECT_EQ(ids_after(rows, {.sort_by = "K"}),
              (Ids{"null", "missing", "minus", "true", "one-half", "two", "big", "text-a", "text-b"}));
    EXPECT_EQ(ids_after(rows, {.sort_by = "K", .reverse = true}),
              (Ids{"text-b", "text-a", "big", "two", "one-half", "true", "minus", "null", "missing"}));
}

TEST(TableSort, HappensOnRawValuesBeforeHumanReadableText) {
    // As text "1'024" < "15.0" and "10.0%" < "9.0%": the opposite of the values.
    const Rows rows{Row{{"Id", "big"}, {"Size", 1024}, {"Share", 0.09}},
                    Row{{"Id", "small"}, {"Size", 15}, {"Share", 0.1}}};
    const TableConfig config{.col_units = ColUnits{{"Size", "bytes"}, {"Share", "%"}}};
    EXPECT_EQ(ids_after(rows, {.human_readable = true, .sort_by = "Size"}, config), (Ids{"small", "big"}));
    EXPECT_EQ(ids_after(rows, {.human_readable = true, .sort_by = "Share"}, config), (Ids{"big", "small"}));

    // A copy is sorted because render_table replaces the cells with text. No column order is
    // declared, so the header lists the names alphabetically.
    Rows converted = rows;
    std::ostringstream out;
    render_table(converted, config, {.human_readable = true, .sort_by = "Size", .format = "csv"}, out);
    EXPECT_EQ(out.str(), "Id,Share,Size\nsmall,10.0%,15.0\nbig,9.0%,1'024\n");
}

}  // namespace
}  // namespace vantel::table
