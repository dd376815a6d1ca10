/*
 * Checks count_slot_changes, which compares two snapshots and groups a pool's PDisks by slots
 * before, slots after and static slots. A count is the static slots of the PDisk's record plus the
 * dynamic VSlots placed on it. The table test runs each case through both overloads, once with the
 * whole earlier snapshot and once with the result of count_slots_before. Whole vectors are
 * compared, so the order of the rows is checked too.
 */
#include "lib/change/slot_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vantel {
namespace {

using NSorvanBlobStorage::TBaseConfig;

// VSlots with group ids from here up are counted one by one when their PDisk is in the pool; the
// VSlot of group 0 is not.
constexpr std::uint32_t kDynamic = 0x80000000;

// Every PDisk here has id 1, so the node id alone tells them apart and add_vslot finds its PDisk
// by node. A second call for one node adds a second record instead of changing the first, which
// one table case relies on.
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
    // Node 3 is left out so that it stays at 1, while 4 and 5 get a slot that must not show up in
    // any row.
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

TEST(SlotChangesTest, PDisksThatChangeBetweenTheSnapshots) {
    using NSorvanBlobStorage::ROT;
    using NSorvanBlobStorage::SSD;
    NSorvanBlobStorage::TDefineStoragePool pool;
    pool.set_boxid(1);
    pool.add_pdiskfilter()->add_property()->set_type(SSD);

    struct Case {
        const char* name;
        std::function<void(TBaseConfig& before, TBaseConfig& after)> fill;
        std::vector<SlotChange> expected;
    };
    const std::vector<Case> cases = {
        {"left out of the new layout",
         [](TBaseConfig& before, TBaseConfig&) {
             add_pdisk(before, 1, SSD, 1);
             add_vslot(before, 1, 1000, kDynamic);
             add_vslot(before, 1, 1001, kDynamic + 1);
         },
         {{.before = 2, .after = 0, .static_slots = 0, .pdisks = 1}}},
        {"joins the pool: static slots of its record before",
         [](TBaseConfig& before, TBaseConfig& after) {
             add_pdisk(before, 1, ROT, 1, 2);
             // After is 1 static plus 1 dynamic slot, so 2. static_slots is the 2 of the earlier
             // record, although the PDisk was outside the pool then and counts 0 before.
             add_pdisk(after, 1, SSD, 1, 1);
             add_vslot(after, 1, 1000, kDynamic);
         },
         {{.before = 0, .after = 2, .static_slots = 2, .pdisks = 1}}},
        {"leaves the pool",
         [](TBaseConfig& before, TBaseConfig& after) {
             add_pdisk(before, 1, SSD, 1);
             add_vslot(before, 1, 1000, kDynamic);
             add_pdisk(after, 1, SSD, 2);
             add_vslot(after, 1, 1000, kDynamic);
         },
         {{.before = 1, .after = 0, .static_slots = 0, .pdisks = 1}}},
        {"a donor counts on neither PDisk but its own VSlot's",
         [](TBaseConfig& before, TBaseConfig& after) {
             add_pdisk(before, 1, SSD, 1);
             add_pdisk(before, 2, SSD, 1);
             // Copied before the VSlot is added, so both PDisks exist in both layouts and the new
             // VSlot is the sole difference.
             after = before;
             add_vslot(after, 1, 1000, kDynamic);
             // The donor sits inside node 1's VSlot record but names a slot on node 2. Node 2
             // stays at 0, and node 1 gets 1, not 2.
             auto& donor = *after.mutable_vslot(0)->add_donors()->mutable_vslotid();
             donor.set_nodeid(2);
             donor.set_pdiskid(1);
             donor.set_vslotid(1000);
         },
         {{.before = 0, .after = 0, .static_slots = 0, .pdisks = 1},
          {.before = 0, .after = 1, .static_slots = 0, .pdisks = 1}}},
        {"several records of one PDisk: the last one's static slots",
         [](TBaseConfig& before, TBaseConfig& after) {
             add_pdisk(before, 1, SSD, 1, 1);
             // This record's 3 replaces the 1 above: before is 3 + 1 dynamic = 4, not 1 + 3 + 1 =
             // 5.
             add_pdisk(before, 1, SSD, 1, 3);
             add_vslot(before, 1, 1000, kDynamic);
             add_pdisk(after, 1, SSD, 1, 3);
         },
         {{.before = 4, .after = 3, .static_slots = 3, .pdisks = 1}}},
        {"most PDisks first, whatever their counts",
         [](TBaseConfig& before, TBaseConfig& after) {
             for (std::uint32_t node : {1, 2, 3}) {
                 add_pdisk(before, node, SSD, 1, 5);
             }
             // Sorting by the counts first would put this empty PDisk's row on top; three PDisks
             // against one put it last.
             add_pdisk(before, 4, SSD, 1);
             after = before;
         },
         {{.before = 5, .after = 5, .static_slots = 5, .pdisks = 3},
          {.before = 0, .after = 0, .static_slots = 0, .pdisks = 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBaseConfig before;
        TBaseConfig after;
        c.fill(before, after);
        EXPECT_EQ(count_slot_changes(before, after, pool), c.expected);
        // Counted from what was kept of the snapshot before, as group add does.
        EXPECT_EQ(count_slot_changes(count_slots_before(before, pool), after, pool), c.expected);
    }
}

// The PDisk is in the pool's box, and an SSD filter would give it a row of zeros. Without filters
// no PDisk matches, so there is no row at all.
TEST(SlotChangesTest, PoolWithoutFiltersHasNoRows) {
    TBaseConfig base;
    add_pdisk(base, 1, NSorvanBlobStorage::SSD, 1);
    NSorvanBlobStorage::TDefineStoragePool pool;
    pool.set_boxid(1);
    EXPECT_TRUE(count_slot_changes(base, base, pool).empty());
}

}  // namespace
}  // namespace vantel
