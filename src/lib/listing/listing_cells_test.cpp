/*
 * Checks the listing helpers on hand-made rows and enum values, including the cases where a cell
 * is missing, null or zero.
 */
#include "lib/listing/listing_cells.h"

#include <gtest/gtest.h>

#include "proto/blobstorage_config.pb.h"

namespace vantel::listing {
namespace {

TEST(ListingCells, EnumNamesAndUnnamedValues) {
    EXPECT_EQ(enum_name(NSorvanBlobStorage::TO_BE_REMOVED), "TO_BE_REMOVED");
    EXPECT_EQ(enum_name(NSorvanBlobStorage::TPDiskSpaceColor::LIGHT_ORANGE), "LIGHT_ORANGE");
    // A value a newer controller may send.
    EXPECT_EQ(enum_name(static_cast<NSorvanBlobStorage::EDriveStatus>(4)), "4");
}

TEST(ListingCells, ZeroFillTouchesOnlyMissingVisibleColumns) {
    table::Row row;
    put(row, "VDisks_TOTAL", 3);
    put(row, "PoolName", table::Cell());  // present though null
    // Of the three visible columns only VDisks_ERROR is missing, so exactly one cell is added and
    // the size checked below is 3.
    fill_missing_with_zero(row, {"VDisks_TOTAL", "VDisks_ERROR", "PoolName"});
    EXPECT_EQ(std::get<std::int64_t>(*row.find("VDisks_TOTAL")), 3);
    EXPECT_EQ(std::get<std::int64_t>(*row.find("VDisks_ERROR")), 0);
    EXPECT_TRUE(table::is_null(*row.find("PoolName")));
    EXPECT_EQ(row.size(), 3u);
}

TEST(ListingCells, UsageFromSizes) {
    struct Case {
        table::Row row;
        double usage;
    };
    // The sizes come as signed and unsigned integers, since both kinds must convert to the same
    // fraction: 150 / 600 and 1 / 4 are each 0.25.
    const std::vector<Case> cases = {
        {{{"UsedSize", std::uint64_t{150}}, {"TotalSize", std::uint64_t{600}}}, 0.25},
        {{{"UsedSize", std::int64_t{0}}, {"TotalSize", std::int64_t{0}}}, 0.0},  // zero-filled, no division
        {{{"UsedSize", std::uint64_t{5}}}, 0.0},                                 // no TotalSize
        {{{"Usage", std::int64_t{0}}, {"UsedSize", 1}, {"TotalSize", 4}}, 0.25},  // replaces a zero fill
    };
    // Taken by value because the call changes the row and the cases are const.
    for (Case c : cases) {
        set_usage_from_sizes(c.row);
        const table::Cell* usage = c.row.find("Usage");
        ASSERT_NE(usage, nullptr);
        ASSERT_TRUE(std::holds_alternative<double>(*usage));  // a fraction, even when 0
        EXPECT_EQ(std::get<double>(*usage), c.usage);
    }
    // The largest 64-bit pool id must print as unsigned, not as -1.
    EXPECT_EQ(box_pool_text(1, 18446744073709551615ull), "[1:18446744073709551615]");
}

}  // namespace
}  // namespace vantel::listing
