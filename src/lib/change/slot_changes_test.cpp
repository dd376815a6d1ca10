#include "lib/change/slot_changes.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantel {
namespace {

using NSorvanBlobStorage::TBaseConfig;

constexpr std::uint32_t kDynamic = 0x80000000;

void add_pdisk(TBaseConfig& base, std::uint32_t node, NSorvanBlobStorage::EPDiskType type, std::uint64_t box,
               std::uint32_t static_slots = 0) {
    auto& pdisk = *base.add_pdisk();
    pdisk.set_nodeid(node);
    pdisk.set_pdiskid(1);
    pdisk.set_type(type);
    pdisk.set_boxid(box);
    pdisk.set_numstaticslots(static_slots);
}

void add_vslot(TBaseConfig& base, std::uint32_t node, std::uint32_t slot, std::uint32_t group) {
    auto& vslot = *base.add_vslot();
    vslot.mutable_vslotid()->set_nodeid(node);
    vslot.mutable_vslotid()->set_pdiskid(1);
    vslot.mutable_vslotid()->set_vslotid(slot);
    vslot.set_groupid(group);
}

TEST(SlotChangesTest, GroupsMatchingPDisksByTheirThreeCounts) {
    NSorvanBlobStorage::TDefineStoragePool pool;
    pool.set_boxid(1);
    pool.add_pdiskfilter()->add_property()->set_type(NSorvanBlobStorage::SSD);

    TBaseConfig before;
    add_pdisk(before, 1, NSorvanBlobStorage::SSD, 1, 1);  // one static slot, no dynamic one
    for (std::uint32_t node : {2, 3, 6}) {
        add_pdisk(before, node, NSorvanBlobStorage::SSD, 1);
        add_vslot(before, node, 1000, kDynamic);
    }
    // Outside the pool: another type, another box. Their slots never count.
    add_pdisk(before, 4, NSorvanBlobStorage::ROT, 1);
    add_pdisk(before, 5, NSorvanBlobStorage::SSD, 2);
    add_vslot(before, 4, 1000, kDynamic);
    add_vslot(before, 1, 1, 0);  // a static group's slot is in NumStaticSlots already

    TBaseConfig after = before;
    for (std::uint32_t node : {1, 2, 6, 4, 5}) {
        add_vslot(after, node, 1001, kDynamic + 1);
    }
    // A PDisk that only the new layout has.
    add_pdisk(after, 7, NSorvanBlobStorage::SSD, 1);
    add_vslot(after, 7, 1000, kDynamic + 1);

    // [2:1] and [6:1] went from 1 to 2; [1:1] from its static slot to 2;
    // [3:1] kept 1; [7:1] is new with 1.
    EXPECT_EQ(count_slot_changes(before, after, pool), (std::vector<SlotChange>{
                                                           {.before = 1, .after = 2, .static_slots = 0, .pdisks = 2},
                                                           {.before = 0, .after = 1, .static_slots = 0, .pdisks = 1},
                                                           {.before = 1, .after = 1, .static_slots = 0, .pdisks = 1},
                                                           {.before = 1, .after = 2, .static_slots = 1, .pdisks = 1},
                                                       }));
}

TEST(SlotChangesTest, PoolWithoutFiltersHasNoRows) {
    TBaseConfig base;
    add_pdisk(base, 1, NSorvanBlobStorage::SSD, 1);
    NSorvanBlobStorage::TDefineStoragePool pool;
    pool.set_boxid(1);
    EXPECT_TRUE(count_slot_changes(base, base, pool).empty());
}

}  // namespace
}  // namespace vantel
