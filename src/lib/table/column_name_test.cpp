/*
 * Builds column names and rows from literals, strings and views and checks that equal text leads
 * to one shared string object and to one cell. Comparing address() rather than the text is what
 * shows the sharing, on one thread and across four.
 */
#include "lib/table/column_name.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/table/row.h"

namespace vantel::table {
namespace {

TEST(ColumnNameTest, SameTextFromAnySourceIsOneName) {
    const std::string owned = "NodeId";
    const ColumnName from_literal("NodeId");
    const ColumnName from_string(owned);
    // The view starts inside a longer literal, so its characters lie elsewhere than those of the
    // other two; equal addresses then come from the text, not from the source pointer.
    const ColumnName from_view(std::string_view("xNodeId").substr(1));
    EXPECT_EQ(from_literal.address(), from_string.address());
    EXPECT_EQ(from_literal.address(), from_view.address());
    EXPECT_EQ(from_literal, "NodeId");
    EXPECT_NE(ColumnName("NodeIds"), from_literal);
    EXPECT_EQ(ColumnName().str(), "");
}

// A buffer reused with other text of the same length must not be taken for
// the name it held before.
TEST(ColumnNameTest, ReusedBufferGetsItsNewText) {
    std::string buffer = "PDiskId";
    const ColumnName first(buffer);
    buffer.replace(0, buffer.size(), "VSlotId");
    const ColumnName second(buffer);
    EXPECT_EQ(first.str(), "PDiskId");
    EXPECT_EQ(second.str(), "VSlotId");
    EXPECT_NE(first, second);
}

TEST(ColumnNameTest, OrdersByText) {
    EXPECT_LT(ColumnName("Alpha"), ColumnName("Beta"));
    // The byte of b is 0x62 and that of B is 0x42, so case counts.
    EXPECT_GT(ColumnName("b"), ColumnName("B"));
}

TEST(ColumnNameTest, ThreadsAgreeOnNames) {
    std::vector<const std::string*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes its own element of a vector sized beforehand, so no lock is needed,
        // and join() comes before the reads.
        threads.emplace_back([&seen, i] { seen[i] = ColumnName(std::string("Shared") + "Column").address(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto* address : seen) {
        EXPECT_EQ(address, ColumnName("SharedColumn").address());
    }
}

TEST(ColumnNameTest, RowFindsCellsByAnySpellingOfTheName) {
    Row row;
    row["Usage"] = 0.5;
    const std::string key = "Usage";
    ASSERT_NE(row.find(key), nullptr);
    EXPECT_EQ(std::get<double>(*row.find(std::string_view(key))), 0.5);
    row[key] = 0.75;
    EXPECT_EQ(row.size(), 1u);
    EXPECT_TRUE(row.erase("Usage"));
    EXPECT_FALSE(row.contains("Usage"));
}

}  // namespace
}  // namespace vantel::table
