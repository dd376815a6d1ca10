/*
 * Checks grouping at two levels: direct calls of aggregate_table compare the rows, prefixes and
 * group contents it produces, and the fixture at the end drives aggregation by name through render
 * and compares CSV text. sum_sizes does the folding except where a test has to record the calls of
 * combine or forbid them, so the expected sums can be worked out by hand from the input rows.
 */
#include "lib/table/aggregate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

// Sums Size and counts the folded rows.
Row sum_sizes(const Row& prefix, std::span<const Row> rows) {
    // Starting from the prefix keeps the grouping columns in front, with Size and Rows after them.
    Row result = prefix;
    std::int64_t total = 0;
    for (const auto& row : rows) {
        // Each folded row needs a Size cell held as int64; another kind makes std::get throw.
        total += std::get<std::int64_t>(*row.find("Size"));
    }
    result["Size"] = total;
    result["Rows"] = static_cast<std::int64_t>(rows.size());
    return result;
}

// Folding Group and Size and dropping Note leaves Pool as the only key: p1 sums 5 + 2 = 7, p2 sums
// 10 + 1 = 11, and the row without Pool stands alone with 7.
TEST(TableAggregate, OneRowPerGroupOfTheRemainingColumns) {
    Rows rows{Row{{"Pool", "p2"}, {"Group", 1}, {"Size", 10}, {"Note", "x"}},
              Row{{"Pool", "p1"}, {"Group", 2}, {"Size", 5}, {"Note", "y"}},
              Row{{"Group", 5}, {"Size", 7}},
              Row{{"Pool", "p2"}, {"Group", 3}, {"Size", 1}, {"Note", "z"}},
              Row{{"Pool", "p1"}, {"Group", 4}, {"Size", 2}}};
    aggregate_table(rows, {"Group", "Size"}, sum_sizes, {"Note"});
    // Groups come in the order of their keys; a missing Pool counts as null.
    const Rows expected{Row{{"Pool", Null{}}, {"Size", 7}, {"Rows", 1}},
                        Row{{"Pool", "p1"}, {"Size", 7}, {"Rows", 2}},
                        Row{{"Pool", "p2"}, {"Size", 11}, {"Rows", 2}}};
    EXPECT_EQ(rows, expected);
}

// The keys sort by A before B although the rows name B first, which gives the groups (x, 1), (y,
// 0) and (y, 1).
TEST(TableAggregate, GroupingColumnsSortedByNameAndRowsHandedOverInOrder) {
    Rows rows{Row{{"B", 1}, {"A", "y"}, {"Size", 1}}, Row{{"B", 1}, {"A", "x"}, {"Size", 2}},
              Row{{"B", 0}, {"A", "y"}, {"Size", 3}}, Row{{"B", 1}, {"A", "x"}, {"Size", 4}}};
    std::vector<Row> prefixes;
    std::vector<std::vector<Cell>> sizes;
    aggregate_table(rows, {"Size"}, [&](const Row& prefix, std::span<const Row> group) {
        prefixes.push_back(prefix);
        sizes.emplace_back();
        for (const auto& row : group) {
            sizes.back().push_back(*row.find("Size"));
        }
        return prefix;
    });
    const std::vector<Row> expected_prefixes{Row{{"A", "x"}, {"B", 1}}, Row{{"A", "y"}, {"B", 0}},
                                             Row{{"A", "y"}, {"B", 1}}};
    EXPECT_EQ(prefixes, expected_prefixes);
    // Within a group the rows keep their incoming order.
    EXPECT_EQ(sizes, (std::vector<std::vector<Cell>>{{2, 4}, {3}, {1}}));
    EXPECT_EQ(rows, expected_prefixes);
}

// Three groups result: null, then the numbers 1, 1.0 and true, then the text "1". The middle one
// sums 1 + 3 + 5 = 9.
TEST(TableAggregate, MixedKindsGroupWithoutFailing) {
    Rows rows{Row{{"K", 1}, {"Size", 1}}, Row{{"K", "1"}, {"Size", 2}}, Row{{"K", 1.0}, {"Size", 3}},
              Row{{"K", Null{}}, {"Size", 4}}, Row{{"K", true}, {"Size", 5}}};
    aggregate_table(rows, {"Size"}, sum_sizes);
    ASSERT_EQ(rows.size(), 3u);
    // Equal numbers of different kinds form one group.
    EXPECT_EQ(*rows[1].find("Size"), Cell(9));
}

TEST(TableAggregate, EmptyRowsStayEmpty) {
    Rows rows;
    aggregate_table(rows, {"Size"}, [](const Row&, std::span<const Row>) -> Row {
        ADD_FAILURE() << "no group to combine";
        return {};
    });
    EXPECT_TRUE(rows.empty());
}

class TableAggregateInRender : public ::testing::Test {
protected:
    // Rows is kept out of the keys because sum_sizes adds it: after the "group" step its values 2
    // and 1 would otherwise hold the two remaining rows apart in the "pool" step.
    TableConfig config{.cols_order = {"Pool", "Group", "Size"},
                       .aggregations = {{"group", {"Group", "Size"}, sum_sizes}, {"pool", {"Pool", "Size"}, sum_sizes}},
                       .aggr_drop = {"Rows"}};
    Rows rows{Row{{"Pool", "p1"}, {"Group", 1}, {"Size", 10}}, Row{{"Pool", "p1"}, {"Group", 2}, {"Size", 5}},
              Row{{"Pool", "p2"}, {"Group", 1}, {"Size", 1}}};
};

TEST_F(TableAggregateInRender, AppliesTheNamedAggregationsInCommandLineOrder) {
    EXPECT_EQ(render(rows, config, {.aggregate = {"group"}, .format = "csv"}), "Pool,Size,Rows\np1,15,2\np2,1,1\n");
    EXPECT_EQ(render(rows, config, {.aggregate = {"pool"}, .format = "csv"}), "Group,Size,Rows\n1,11,2\n2,5,1\n");
    // The second aggregation works on the output of the first: 15 + 1 = 16, and Rows is 2 because
    // it counts the two rows folded last, not the three input rows.
    EXPECT_EQ(render(rows, config, {.aggregate = {"group", "pool"}, .format = "csv"}), "Size,Rows\n16,2\n");
}

TEST_F(TableAggregateInRender, WithoutAggregationsNoneApplies) {
    EXPECT_EQ(render(rows, config, {.format = "csv"}), "Pool,Group,Size\np1,1,10\np1,2,5\np2,1,1\n");
    // A requested name is ignored when the config has no aggregations at all, but throws when the
    // config has some and the name is not among them.
    const TableConfig plain{.cols_order = config.cols_order};
    EXPECT_EQ(render(rows, plain, {.aggregate = {"group"}, .format = "csv"}), "Pool,Group,Size\np1,1,10\np1,2,5\np2,1,1\n");
    EXPECT_THROW(render(rows, config, {.aggregate = {"tablet"}}), std::invalid_argument);
}

}  // namespace
}  // namespace vantel::table
