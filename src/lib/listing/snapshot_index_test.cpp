/*
 * Checks the snapshot indexes and the lists made from them, mainly for what happens when ids
 * repeat: the last record is found, but it is listed in the place of the first. Expectations
 * compare addresses within the snapshot, which shows which of several records with one id was
 * chosen. Small hand-made snapshots cover single rules, and a random test compares VSlot lookups
 * with an ordered map.
 */
#include "lib/listing/snapshot_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vantel::listing {
namespace {

using NSorvanBlobStorage::TBaseConfig;

// The PDisk number is fixed at 1000, so ids differ only by node and slot. The returned reference
// lets a caller set further fields.
TVSlot& add_vslot(TBaseConfig& base, std::uint32_t node, std::uint32_t slot, std::uint32_t group) {
    TVSlot& vslot = *base.add_vslot();
    vslot.mutable_vslotid()->set_nodeid(node);
    vslot.mutable_vslotid()->set_pdiskid(1000);
    vslot.mutable_vslotid()->set_vslotid(slot);
    vslot.set_groupid(group);
    return vslot;
}

TEST(SnapshotIndex, LaterRecordOfAnIdWinsButKeepsThePlaceOfTheFirst) {
    TBaseConfig base;
    add_vslot(base, 1, 1000, 2147483648u).set_status("INIT_PENDING");
    add_vslot(base, 2, 1000, 2147483648u);
    add_vslot(base, 1, 1000, 2147483648u).set_status("READY");  // same id as the first

    const VSlotIndex index = index_vslots(base);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(find_record(index, VSlotId{1, 1000, 1000})->status(), "READY");
    // The PDisk is present but the slot is not, so this reaches the search among the PDisk's
    // slots.
    EXPECT_EQ(find_record(index, VSlotId{1, 1000, 1001}), nullptr);

    const auto distinct = distinct_vslots(base, index);
    ASSERT_EQ(distinct.size(), 2u);
    EXPECT_EQ(distinct[0], &base.vslot(2));
    EXPECT_EQ(distinct[1], &base.vslot(1));
}

// Node 3 comes before node 1, so a result sorted by id would fail.
TEST(SnapshotIndex, WithoutDuplicatesEveryRecordInOrder) {
    TBaseConfig base;
    add_vslot(base, 3, 1000, 1);
    add_vslot(base, 1, 1000, 2147483649u);
    const auto distinct = distinct_vslots(base, index_vslots(base));
    ASSERT_EQ(distinct.size(), 2u);
    EXPECT_EQ(distinct[0], &base.vslot(0));
    EXPECT_EQ(distinct[1], &base.vslot(1));
}

// Records drawn from few nodes, PDisks and slot numbers, so that ids repeat
// within a PDisk and across PDisks: every id, present or not, must give
// what a plain map of last records gives.
TEST(SnapshotIndex, VSlotLookupsAgreeWithAMapOfLastRecords) {
    std::mt19937 random(7);
    // There are 4 * 3 * 6 = 72 possible ids, so 400 records must repeat some, while 0 checks the
    // empty index.
    for (const int records : {0, 1, 40, 400}) {
        TBaseConfig base;
        std::map<VSlotId, const TVSlot*> expected;
        std::vector<VSlotId> first_places;
        for (int i = 0; i < records; ++i) {
            const VSlotId id{1 + random() % 4, 1000 + random() % 3, 1000 + random() % 6};
            TVSlot& vslot = *base.add_vslot();
            vslot.mutable_vslotid()->set_nodeid(std::get<0>(id));
            vslot.mutable_vslotid()->set_pdiskid(std::get<1>(id));
            vslot.mutable_vslotid()->set_vslotid(std::get<2>(id));
            // The stored pointers stay good as records are added, since a repeated message field
            // does not move its elements when it grows. The second value is true only for a new
            // id, so first_places keeps the order of first records.
            if (expected.insert_or_assign(id, &vslot).second) {
                first_places.push_back(id);
            }
        }
        const VSlotIndex index = index_vslots(base);
        EXPECT_EQ(index.size(), expected.size()) << records;
        // Each range reaches one past the drawn values at both ends, so absent nodes, PDisks and
        // slots are looked up too.
        for (std::uint32_t node = 0; node <= 5; ++node) {
            for (std::uint32_t pdisk = 999; pdisk <= 1003; ++pdisk) {
                for (std::uint32_t slot = 999; slot <= 1006; ++slot) {
                    const auto it = expected.find(VSlotId{node, pdisk, slot});
                    EXPECT_EQ(find_record(index, VSlotId{node, pdisk, slot}),
                              it == expected.end() ? nullptr : it->second)
                        << records << " records, id " << node << ":" << pdisk << ":" << slot;
                }
            }
        }
        const auto distinct = distinct_vslots(base, index);
        ASSERT_EQ(distinct.size(), first_places.size()) << records;
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            EXPECT_EQ(distinct[i], expected.at(first_places[i])) << records << " records, place " << i;
        }
    }
}

TEST(SnapshotIndex, DynamicGroupsOnlyInSnapshotOrder) {
    TBaseConfig base;
    // 2147483647 lies just below the lowest id expected to count as dynamic, and the last id
    // repeats the first.
    for (const std::uint32_t id : {2147483650u, 5u, 2147483648u, 2147483647u, 2147483650u}) {
        auto& group = *base.add_group();
        group.set_groupid(id);
        // Numbers the records 1 to 5, which tells the two records of the repeated id apart.
        group.set_groupgeneration(base.group_size());
    }
    const auto groups = dynamic_groups(base);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->groupid(), 2147483650u);
    EXPECT_EQ(groups[0]->groupgeneration(), 5u);  // the later record
    EXPECT_EQ(groups[1]->groupid(), 2147483648u);
}

TEST(SnapshotIndex, PDisksAreKeyedByNodeAndPDisk) {
    TBaseConfig base;
    // The first two records swap node and PDisk numbers, so a key that ignored their order would
    // mix them up.
    for (const auto& [node, pdisk] : {std::pair{1u, 1000u}, {1000u, 1u}, {1u, 1001u}}) {
        auto& record = *base.add_pdisk();
        record.set_nodeid(node);
        record.set_pdiskid(pdisk);
    }
    const PDiskIndex index = index_pdisks(base);
    EXPECT_EQ(find_record(index, PDiskId{1000, 1}), &base.pdisk(1));
    EXPECT_EQ(find_record(index, PDiskId{1, 1001}), &base.pdisk(2));
    // The third record's numbers swapped, which no record has.
    EXPECT_EQ(find_record(index, PDiskId{1001, 1}), nullptr);
}

}  // namespace
}  // namespace vantel::listing
