#include "lib/table/cell_ref.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

// Every kind goes to a borrowed view and back to the same cell, and a
// view's text is the cell's own, not a copy.
TEST(TableCellRef, ViewsAndCopiesKeepKindAndValue) {
    const std::vector<Cell> cells = {Null{}, true, std::int64_t{-7}, std::uint64_t{1} << 63, 0.25, "text", ""};
    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell_text(cell));
        const CellRef view = view_of(cell);
        EXPECT_EQ(to_cell(view), cell);
        std::string text;
        append_cell_text(text, view);
        EXPECT_EQ(text, cell_text(cell));
        if (const auto* owned = std::get_if<std::string>(&cell)) {
            EXPECT_EQ(view.text.data(), owned->data());
        }
    }
}

// Texts kept for one row stay where they are while more are kept, past the
// first block and with one text bigger than a block; clearing starts over.
TEST(TableRowTexts, KeptTextsStayInPlaceUntilCleared) {
    RowTexts texts;
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> expected;
        std::vector<std::string_view> kept;
        for (int i = 0; i < 300; ++i) {
            expected.push_back(std::string(i == 150 ? 10000 : 40, static_cast<char>('a' + i % 26)) +
                               std::to_string(i));
            kept.push_back(texts.make([&](std::string& out) { out += expected.back(); }));
        }
        for (std::size_t i = 0; i < kept.size(); ++i) {
            ASSERT_EQ(kept[i], expected[i]) << "round " << round << ", text " << i;
        }
        texts.clear();
    }
    EXPECT_TRUE(texts.keep("").empty());
}

}  // namespace
}  // namespace vantel::table
