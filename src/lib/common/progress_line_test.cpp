/*
 * Checks the wording of the progress line and its counts, without drawing anything.
 */
#include "lib/common/progress_line.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(ProgressLine, CountsAreGroupedByThousands) {
    // 999 and 1000 lie on either side of the first comma; 100000 must not begin with one.
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(count_with_commas(number), text);
    }
    EXPECT_EQ(progress_text("storage-efficiency", 1234, 8000, "VDisks", 3),
              "storage-efficiency: 1,234/8,000 VDisks, 3 failed");
}

}  // namespace
}  // namespace vantel
