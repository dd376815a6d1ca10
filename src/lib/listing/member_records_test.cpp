/*
 * Compares find_member_records with a slow reference that builds ordered maps of last records.
 * Each snapshot is described as a Shape, build turns it into a message, and expect_agreement runs
 * both lookups over that one message and compares them entry by entry. Records are compared by
 * address, not by content, so both sides must see the same message and it must stay unchanged
 * between them. One test goes through hand-written cases, the other through random snapshots.
 */
#include "lib/listing/member_records.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace vantel::listing {
namespace {

using NSorvanBlobStorage::TBaseConfig;

// 2^31, so this id and those just above it do not fit a signed 32-bit int.
constexpr std::uint32_t kGroup = 2147483648u;

// The cases below are brace-initialised, so the order of these fields, and of the numbers within
// each tuple, is part of how they are read.
struct Shape {
    std::string name;
    // VSlot records: node, pdisk, slot, the group the record names.
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> vslots;
    // PDisk records: node, pdisk.
    std::vector<PDiskId> pdisks;
    // Groups: id, listed members.
    std::vector<std::pair<std::uint32_t, std::vector<VSlotId>>> groups;
};

// What a member's records are by definition: the last record of its id.
std::vector<MemberRecords> expected_records(const TBaseConfig& base, std::span<const TGroup* const> groups) {
    // Assigning through operator[] overwrites, so after the loop each id holds its last record,
    // which is the rule under test.
    std::map<VSlotId, const TVSlot*> vslots;
    for (const auto& vslot : base.vslot()) {
        vslots[get_vslot_id(vslot.vslotid())] = &vslot;
    }
    std::map<PDiskId, int> pdisks;
    // The place is stored rather than the pointer, since the entry needs both and the record can
    // be fetched from its place.
    for (int i = 0; i < base.pdisk_size(); ++i) {
        pdisks[get_pdisk_id(base.pdisk(i))] = i;
    }
    std::vector<MemberRecords> out;
    for (const TGroup* group : groups) {
        for (const auto& id : group->vslotid()) {
            // The two lookups are independent: the PDisk comes from the member's own id, not from
            // its VSlot record. A member with no VSlot record can still have a PDisk, and the
            // other way round.
            const auto vslot = vslots.find(get_vslot_id(id));
            const auto pdisk = pdisks.find(get_pdisk_id(id));
            out.push_back({vslot == vslots.end() ? nullptr : vslot->second,
                           pdisk == pdisks.end() ? nullptr : &base.pdisk(pdisk->second),
                           pdisk == pdisks.end() ? -1 : pdisk->second});
        }
    }
    return out;
}

// Records are added in the order the shape lists them, so "last" in a shape is also last in the
// message. Pointers into the message are taken only after it has been returned.
TBaseConfig build(const Shape& shape) {
    TBaseConfig base;
    for (const auto& [node, pdisk, slot, group] : shape.vslots) {
        TVSlot& vslot = *base.add_vslot();
        vslot.mutable_vslotid()->set_nodeid(node);
        vslot.mutable_vslotid()->set_pdiskid(pdisk);
        vslot.mutable_vslotid()->set_vslotid(slot);
        vslot.set_groupid(group);
    }
    for (const auto& [node, pdisk] : shape.pdisks) {
        TPDisk& record = *base.add_pdisk();
        record.set_nodeid(node);
        record.set_pdiskid(pdisk);
    }
    for (const auto& [id, members] : shape.groups) {
        TGroup& group = *base.add_group();
        group.set_groupid(id);
        for (const auto& [node, pdisk, slot] : members) {
            auto& member = *group.add_vslotid();
            member.set_nodeid(node);
            member.set_pdiskid(pdisk);
            member.set_vslotid(slot);
        }
    }
    return base;
}

// Takes every group of the message, repeated ids included, so two groups with one id each
// contribute their own members.
void expect_agreement(const TBaseConfig& base, const std::string& name) {
    std::vector<const TGroup*> groups;
    for (const auto& group : base.group()) {
        groups.push_back(&group);
    }
    const auto expected = expected_records(base, groups);
    const auto found = find_member_records(base, groups);
    // Must be fatal, because the loop below indexes expected by the size of found.
    ASSERT_EQ(found.size(), expected.size()) << name;
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].vslot, expected[i].vslot) << name << ", member " << i;
        EXPECT_EQ(found[i].pdisk, expected[i].pdisk) << name << ", member " << i;
        EXPECT_EQ(found[i].pdisk_place, expected[i].pdisk_place) << name << ", member " << i;
    }
}

// In the case of a VSlot record repeated in another group, records 0 and 1 share id 1:1:1000 and
// both groups list it. Both members must get record 1, although record 0 names the first group. In
// the repeated PDisk case PDisk 1:1 sits at places 0 and 2, so the member must show place 2.
TEST(MemberRecords, EachMemberHasTheLastRecordsOfItsIds) {
    const std::vector<Shape> shapes = {
        {"no groups", {{1, 1, 1000, kGroup}}, {{1, 1}}, {}},
        {"records in member order",
         {{1, 1, 1000, kGroup}, {2, 1, 1000, kGroup}, {1, 1, 1001, kGroup + 1}},
         {{1, 1}, {2, 1}},
         {{kGroup, {{1, 1, 1000}, {2, 1, 1000}}}, {kGroup + 1, {{1, 1, 1001}}}}},
        {"records in another order",
         {{1, 1, 1001, kGroup + 1}, {2, 1, 1000, kGroup}, {1, 1, 1000, kGroup}},
         {{2, 1}, {1, 1}},
         {{kGroup, {{1, 1, 1000}, {2, 1, 1000}}}, {kGroup + 1, {{1, 1, 1001}}}}},
        {"a member without a record, one without a PDisk",
         {{1, 1, 1000, kGroup}, {3, 1, 1000, kGroup}},
         {{1, 1}},
         {{kGroup, {{1, 1, 1000}, {2, 1, 1000}, {3, 1, 1000}}}}},
        {"a record that names another group",
         {{1, 1, 1000, kGroup + 7}, {2, 1, 1000, kGroup}},
         {{1, 1}, {2, 1}},
         {{kGroup, {{1, 1, 1000}, {2, 1, 1000}}}}},
        {"a record that names no group",
         {{1, 1, 1000, 0}},
         {{1, 1}},
         {{kGroup, {{1, 1, 1000}}}}},
        {"a repeated VSlot record in another group: the later one",
         {{1, 1, 1000, kGroup}, {1, 1, 1000, kGroup + 1}},
         {{1, 1}},
         {{kGroup, {{1, 1, 1000}}}, {kGroup + 1, {{1, 1, 1000}}}}},
        {"a repeated VSlot record in the same group",
         {{1, 1, 1000, kGroup}, {2, 1, 1000, kGroup}, {1, 1, 1000, kGroup}},
         {{1, 1}, {2, 1}},
         {{kGroup, {{1, 1, 1000}, {2, 1, 1000}}}}},
        {"a repeated PDisk record: the later one",
         {{1, 1, 1000, kGroup}},
         {{1, 1}, {2, 1}, {1, 1}},
         {{kGroup, {{1, 1, 1000}}}}},
        {"a group that lists an id twice",
         {{1, 1, 1000, kGroup}},
         {{1, 1}},
         {{kGroup, {{1, 1, 1000}, {1, 1, 1000}}}}},
        {"two groups that list one id",
         {{1, 1, 1000, kGroup + 1}},
         {{1, 1}},
         {{kGroup, {{1, 1, 1000}}}, {kGroup + 1, {{1, 1, 1000}}}}},
        {"two groups with one id",
         {{1, 1, 1000, kGroup}, {2, 1, 1000, kGroup}},
         {{1, 1}, {2, 1}},
         {{kGroup, {{1, 1, 1000}}}, {kGroup, {{2, 1, 1000}}}}},
        {"group ids far apart",
         {{1, 1, 1000, 5}, {2, 1, 1000, 4000000000u}},
         {{1, 1}, {2, 1}},
         {{4000000000u, {{2, 1, 1000}}}, {5, {{1, 1, 1000}}}}},
    };
    for (const auto& shape : shapes) {
        expect_agreement(build(shape), shape.name);
    }
}

// Records and members drawn from few ids, so that ids repeat within and
// across groups, records name wrong groups, and members lack records.
TEST(MemberRecords, AgreeWithTheLastRecordsOnRandomSnapshots) {
    // A fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(29);
    for (int round = 0; round < 200; ++round) {
        Shape shape{"round " + std::to_string(round), {}, {}, {}};
        // Even rounds have 3 * 2 * 3 = 18 possible ids for up to 8 * 4 = 32 members, so repeats
        // are common. Odd rounds have 300 possible ids, which leaves room for snapshots without a
        // repeat.
        const bool repeats = round % 2 == 0;
        const std::uint32_t slots = repeats ? 3 : 50;
        const int groups = 1 + static_cast<int>(random() % 8);
        for (int g = 0; g < groups; ++g) {
            std::vector<VSlotId> members;
            for (int m = static_cast<int>(random() % 5); m > 0; --m) {
                const VSlotId id{1 + random() % 3, 1 + random() % 2, 1000 + random() % slots};
                members.push_back(id);
                // About one member in eight gets no VSlot record of its own. A member drawn twice
                // may add two records of one id.
                if (random() % 8 != 0) {
                    // Group numbers end at kGroup + 7 at most, so kGroup + 9 is a group that no
                    // snapshot here contains.
                    const std::uint32_t named = random() % 10 == 0 ? kGroup + 9 : kGroup + static_cast<std::uint32_t>(g);
                    shape.vslots.emplace_back(std::get<0>(id), std::get<1>(id), std::get<2>(id), named);
                }
            }
            shape.groups.emplace_back(kGroup + static_cast<std::uint32_t>(g), members);
        }
        // Without this the records would follow the order of the members, and the result could not
        // be shown to be independent of record order.
        std::shuffle(shape.vslots.begin(), shape.vslots.end(), random);
        // Zero to seven records over six possible PDisks, so some members lack a PDisk and some
        // PDisks repeat.
        for (int p = static_cast<int>(random() % 8); p > 0; --p) {
            shape.pdisks.emplace_back(1 + random() % 3, 1 + random() % 2);
        }
        expect_agreement(build(shape), shape.name);
    }
}

}  // namespace
}  // namespace vantel::listing
