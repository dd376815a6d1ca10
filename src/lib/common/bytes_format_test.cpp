/*
 * Pins the exact text of the three formatters through tables of numbers and expected strings. The
 * cases sit on the points where the output changes: unit limits, the steps in decimals, dropped
 * "00" and digit grouping.
 */
#include "lib/common/bytes_format.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = kKiB * 1024;
constexpr double kGiB = kMiB * 1024;
constexpr double kTiB = kGiB * 1024;

struct BytesCase {
    double number;
    const char* expected;
};

// In the table, 15 keeps its "15.0" because only a fraction of exactly "00" is dropped, while 0
// prints as "0.00" first and so ends as "0".
TEST(BytesString, DocumentedExamples) {
    const BytesCase cases[] = {
        {0, "0"},
        {15, "15.0"},
        {1023, "1'023"},
        {1024, "1'024"},
        {1025, "1 kiB"},
        {1536, "1.50 kiB"},
        {1048576, "1'024 kiB"},
        {1.18 * kMiB + 100, "1.18 MiB"},
        {15 * kGiB, "15.0 GiB"},
        {114.98 * kGiB, "115 GiB"},
        {kTiB, "1'024 GiB"},  // a unit is used only when strictly exceeded
        {2 * kTiB, "2 TiB"},
        {kTiB + kGiB * 512, "1.50 TiB"},
        {kTiB * 1024, "1'024 TiB"},
        {3 * kTiB * 1024, "3 PiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytes_string(c.number), c.expected) << "number " << c.number;
    }
}

// The ties marked half to even are real ties, since 12.25 and 1234.5 are exact in binary.
TEST(GibString, DocumentedExamples) {
    const BytesCase cases[] = {
        {1.5 * kGiB, "1.50"},
        {12.25 * kGiB, "12.2"},  // half to even
        {5 * kTiB, "5'120"},
        {1234.5 * kGiB, "1'234"},  // half to even
        {0, "0"},
        {0.1 * kGiB, "0.10"},  // a single trailing zero stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gib_string(c.number), c.expected) << "number " << c.number;
    }
}

TEST(BytesToString, RoundingAcrossThresholdAndGrouping) {
    // 9.999 rounds to "10.00", whose decimals are then dropped.
    EXPECT_EQ(bytes_to_string(9.999, 1, " x"), "10 x");
    EXPECT_EQ(bytes_to_string(1234567890, 1, ""), "1'234'567'890");
    EXPECT_EQ(bytes_to_string(123456, 1, ""), "123'456");
    // 2^40 converts to double without loss, so all thirteen digits can be compared.
    EXPECT_EQ(bytes_to_string(std::uint64_t{1} << 40, 1, ""), "1'099'511'627'776");
}

}  // namespace
}  // namespace vantel
