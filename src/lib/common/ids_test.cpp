/*
 * Pins the exact text of PDisk and VDisk ids, from all zeros to the largest 32-bit values.
 */
#include "lib/common/ids.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vantel {
namespace {

TEST(IdText, PDiskAndVDiskIdsPrintAsListingsShowThem) {
    constexpr std::uint32_t kMax = UINT32_MAX;
    EXPECT_EQ(pdisk_id_text({1, 1000}), "[1:1000]");
    EXPECT_EQ(pdisk_id_text({0, 0}), "[0:0]");
    EXPECT_EQ(pdisk_id_text({kMax, kMax}), "[4294967295:4294967295]");
    // The group id in hex, zero-padded to eight digits; the rest decimal.
    EXPECT_EQ(vdisk_id_text({0x82000000u, 1, 0, 2, 3}), "[82000000:1:0:2:3]");
    // 0xab needs six leading zeros, while the decimal fields stay unpadded.
    EXPECT_EQ(vdisk_id_text({0xabu, 12, 3, 45, 6}), "[000000ab:12:3:45:6]");
    EXPECT_EQ(vdisk_id_text({0, 0, 0, 0, 0}), "[00000000:0:0:0:0]");
    // The longest possible VDisk text, which also has to fit the fixed buffer behind
    // vdisk_id_text.
    EXPECT_EQ(vdisk_id_text({kMax, kMax, kMax, kMax, kMax}),
              "[ffffffff:4294967295:4294967295:4294967295:4294967295]");
}

}  // namespace
}  // namespace vantel
