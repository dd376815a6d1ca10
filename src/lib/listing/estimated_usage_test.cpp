/*
 * Checks the estimate against small snapshots whose sums can be done by hand. The fixture's
 * helpers write PDisks, VSlots and groups into one base config, and estimate() then indexes it and
 * runs the calculation over all its groups. The snapshot has to be complete before that call,
 * because the indexes are built there.
 */
#include "lib/listing/estimated_usage.h"

#include <gtest/gtest.h>

namespace vantel::listing {
namespace {

using NSorvanBlobStorage::TBaseConfig;

// Above 2^31, so the id fits only an unsigned 32-bit type.
constexpr std::uint32_t kFirstGroup = 2147483649u;

// A snapshot built member by member: every VDisk sits alone on its own
// PDisk unless a test puts more slots there.
class EstimateTest : public ::testing::Test {
protected:
    TPDisk& add_pdisk(std::uint32_t node, std::uint64_t total_size, std::uint32_t static_slots = 0) {
        TPDisk& pdisk = *base.add_pdisk();
        pdisk.set_nodeid(node);
        // Every PDisk has the same id, so the node alone tells them apart and each call needs a
        // fresh node.
        pdisk.set_pdiskid(1000);
        pdisk.set_numstaticslots(static_slots);
        pdisk.mutable_pdiskmetrics()->set_totalsize(total_size);
        return pdisk;
    }

    // Writes both sides of the membership: the VSlot record and the id in the group's own list,
    // through which the calculation finds the record. Two VSlots on one PDisk need different
    // values of vslot_id.
    TVSlot& add_vslot(TGroup& group, std::uint32_t node, std::uint64_t allocated, std::uint32_t vslot_id = 1000) {
        TVSlot& vslot = *base.add_vslot();
        vslot.mutable_vslotid()->set_nodeid(node);
        vslot.mutable_vslotid()->set_pdiskid(1000);
        vslot.mutable_vslotid()->set_vslotid(vslot_id);
        vslot.set_groupid(group.groupid());
        vslot.mutable_vdiskmetrics()->set_allocatedsize(allocated);
        *group.add_vslotid() = vslot.vslotid();
        return vslot;
    }

    TGroup& add_group(std::uint32_t id) {
        TGroup& group = *base.add_group();
        group.set_groupid(id);
        return group;
    }

    // Group of eight VDisks on fresh 1000-byte PDisks: one holds `largest`,
    // the others `smallest`.
    void add_group_of_eight(std::uint32_t id, std::uint32_t first_node, std::uint64_t largest,
                            std::uint64_t smallest) {
        // With one slot on each 1000-byte PDisk, every fair share is 1000. The group takes eight
        // nodes from first_node on, so a second group after node 1 starts at 9.
        TGroup& group = add_group(id);
        for (std::uint32_t i = 0; i < 8; ++i) {
            add_pdisk(first_node + i, 1000);
            add_vslot(group, first_node + i, i == 0 ? largest : smallest);
        }
    }

    EstimatedUsage estimate() {
        vslots = index_vslots(base);
        pdisks = index_pdisks(base);
        // Passing true counts donors as used slots too, which the donor test relies on.
        slots = index_slot_counts(build_pdisk_usage_map(base, true));
        std::vector<const TGroup*> groups;
        for (const auto& group : base.group()) {
            groups.push_back(&group);
        }
        // EstimateMaps holds references, so the indexes live in the fixture and outlast the call.
        return calculate_estimated_usage(groups, {vslots, pdisks, slots});
    }

    TBaseConfig base;
    VSlotIndex vslots;
    PDiskIndex pdisks;
    SlotCountIndex slots;
};

TEST_F(EstimateTest, TwoGroupsOfEightVDisks) {
    // F = 2 * 8 * 1000 = 16000, U = 2 * 8 * 500 = 8000, L = [100/1000, 100/1000].
    add_group_of_eight(kFirstGroup, 1, 500, 100);
    add_group_of_eight(kFirstGroup + 1, 9, 500, 100);
    const EstimatedUsage result = estimate();
    EXPECT_DOUBLE_EQ(result.estimated_usage, 0.5);
    ASSERT_TRUE(result.max_vdisk_estimated_usage.has_value());
    EXPECT_DOUBLE_EQ(*result.max_vdisk_estimated_usage, 0.1);
    EXPECT_DOUBLE_EQ(result.mean_vdisk_estimated_usage, 0.1);
    EXPECT_DOUBLE_EQ(result.stddev_vdisk_estimated_usage, 0.0);
    EXPECT_EQ(result.groups_for_estimated_usage_85, 2);  // ceil(2 * 0.5 / 0.85)
}

TEST_F(EstimateTest, SpreadOfGroupsGivesPopulationDeviation) {
    // L = [0.1, 0.3]: mean 0.2, population deviation 0.1.
    add_group_of_eight(kFirstGroup, 1, 900, 100);
    add_group_of_eight(kFirstGroup + 1, 9, 900, 300);
    const EstimatedUsage result = estimate();
    EXPECT_DOUBLE_EQ(*result.max_vdisk_estimated_usage, 0.3);
    EXPECT_DOUBLE_EQ(result.mean_vdisk_estimated_usage, 0.2);
    // Dividing by the 2 groups gives 0.1, while a sample deviation, dividing by 1, would give
    // about 0.141. The tolerance allows for rounding in the squares.
    EXPECT_NEAR(result.stddev_vdisk_estimated_usage, 0.1, 1e-12);
    // U = 16 * 900, F = 16 * 1000.
    EXPECT_DOUBLE_EQ(result.estimated_usage, 0.9);
    EXPECT_EQ(result.groups_for_estimated_usage_85, 3);  // ceil(2 * 0.9 / 0.85) = ceil(2.117...)
}

TEST_F(EstimateTest, StaticSlotsAndDonorsShrinkTheFairShare) {
    TGroup& group = add_group(kFirstGroup);
    add_pdisk(1, 1200, /*static_slots=*/1);  // 1 static + this VSlot = 2 slots: fair 600
    add_pdisk(2, 1200);                      // this VSlot + a donor elsewhere lands here: fair 600
    add_pdisk(3, 1200);                      // alone: fair 1200
    add_vslot(group, 1, 300);
    add_vslot(group, 2, 60);
    TVSlot& third = add_vslot(group, 3, 120);
    // The donor takes a slot on node 2 without joining the group's list, so it halves that PDisk's
    // share while n stays 3.
    auto* donor = third.add_donors();
    donor->mutable_vslotid()->set_nodeid(2);
    donor->mutable_vslotid()->set_pdiskid(1000);
    donor->mutable_vslotid()->set_vslotid(1001);
    const EstimatedUsage result = estimate();
    // minFair 600, maxUsed 300, minUsed 60; n = 3.
    EXPECT_DOUBLE_EQ(result.estimated_usage, (300.0 * 3) / (600.0 * 3));
    // The smallest use over the smallest share: 60 / 600.
    EXPECT_DOUBLE_EQ(*result.max_vdisk_estimated_usage, 0.1);
}

TEST_F(EstimateTest, MembersOnUnknownPDisksAreSkippedButStillCountInN) {
    TGroup& group = add_group(kFirstGroup);
    add_pdisk(1, 1000);
    add_vslot(group, 1, 200);
    // Its 900 bytes must not become the group's largest use.
    add_vslot(group, 7, 900);  // no PDisk record for node 7
    const EstimatedUsage result = estimate();
    // minFair 1000 and maxUsed 200 from the one member taken, times n = 2.
    EXPECT_DOUBLE_EQ(result.estimated_usage, 0.2);
    EXPECT_DOUBLE_EQ(*result.max_vdisk_estimated_usage, 0.2);
}

// The orphan adds nothing to either sum, so the ratio stays 4000 / 8000. Its 0 does enter the
// list, and [0.1, 0] has mean and deviation 0.05. It also counts as a group in the last figure.
TEST_F(EstimateTest, GroupWithoutKnownMembersAddsZeroToTheList) {
    add_group_of_eight(kFirstGroup, 1, 500, 100);
    TGroup& orphan = add_group(kFirstGroup + 1);
    add_vslot(orphan, 50, 100);  // its PDisk is unknown
    const EstimatedUsage result = estimate();
    EXPECT_DOUBLE_EQ(result.estimated_usage, 0.5);
    EXPECT_DOUBLE_EQ(result.mean_vdisk_estimated_usage, 0.05);
    EXPECT_DOUBLE_EQ(result.stddev_vdisk_estimated_usage, 0.05);
    EXPECT_EQ(result.groups_for_estimated_usage_85, 2);  // ceil(2 * 0.5 / 0.85)
}

TEST_F(EstimateTest, NoGroupsGivesZeros) {
    const EstimatedUsage result = estimate();
    EXPECT_EQ(result.estimated_usage, 0.0);
    // Only the maximum is absent without groups; the other figures are plain zeros.
    EXPECT_FALSE(result.max_vdisk_estimated_usage.has_value());
    EXPECT_EQ(result.mean_vdisk_estimated_usage, 0.0);
    EXPECT_EQ(result.stddev_vdisk_estimated_usage, 0.0);
    EXPECT_EQ(result.groups_for_estimated_usage_85, 0);
}

}  // namespace
}  // namespace vantel::listing
