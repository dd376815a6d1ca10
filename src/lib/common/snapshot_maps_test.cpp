/*
 * Checks the lookup maps built from a snapshot, storage pool matching, tri-state conversion, the
 * dynamic group test and Location. Several map tests share sample_base(), whose groups and group
 * members are listed out of numeric order, so an assertion on order can tell snapshot order from
 * sorting. The matching tests combine make_pdisk with make_pool and the one-property helpers
 * instead. Two kinds of failure are kept apart: GeneralError, caught by type or compared by its
 * text, and ProcessExit, whose message goes to standard error and has to be captured around the
 * call.
 */
#include "lib/common/snapshot_maps.h"

#include <gtest/gtest.h>

#include "lib/arg_parser/process_exit.h"
#include "lib/commands/errors.h"
#include "lib/common/location.h"

namespace vantel {
namespace {

using NSorvanBlobStorage::TBaseConfig;
using Property = NSorvanBlobStorage::TPDiskFilter::TRequiredProperty;

// Sets every field that the filter cases compare, so a mismatch comes from the property under test
// and not from a default.
TPDisk make_pdisk(std::uint64_t box, NSorvanBlobStorage::EPDiskType type, NSorvanBlobStorage::ETriStateBool shared,
                  NSorvanBlobStorage::ETriStateBool read_centric, std::uint64_t kind) {
    TPDisk pdisk;
    pdisk.set_boxid(box);
    pdisk.set_type(type);
    pdisk.set_sharedwithos(shared);
    pdisk.set_readcentric(read_centric);
    pdisk.set_kind(kind);
    return pdisk;
}

// The outer list holds filters, the inner ones their properties: {} gives a pool without filters,
// {{}} one filter without properties, {{a, b}} one filter with two conditions, and {{a}, {b}} two
// alternative filters.
TStoragePool make_pool(std::uint64_t box, const std::vector<std::vector<Property>>& filters) {
    TStoragePool pool;
    pool.set_boxid(box);
    for (const auto& properties : filters) {
        auto* filter = pool.add_pdiskfilter();
        for (const auto& property : properties) {
            *filter->add_property() = property;
        }
    }
    return pool;
}

// Like the helpers after it, this sets a single field, so one Property stands for one condition;
// two conditions go in as two properties of the same filter.
Property type_is(NSorvanBlobStorage::EPDiskType type) {
    Property p;
    p.set_type(type);
    return p;
}
Property shared_is(bool value) {
    Property p;
    // An explicit false must still count as a value: the "shared false" case expects a match,
    // while a Property with nothing set ends the run.
    p.set_sharedwithos(value);
    return p;
}
Property read_centric_is(bool value) {
    Property p;
    p.set_readcentric(value);
    return p;
}
Property kind_is(std::uint64_t kind) {
    Property p;
    p.set_kind(kind);
    return p;
}

TEST(PDiskMatchesStoragePool, FiltersAndProperties) {
    using namespace NSorvanBlobStorage;
    // The disk stays fixed while the pools vary. Its read-centric state is kNotSet, which stands
    // for neither true nor false, so read_centric_is(false) fails where shared_is(false), compared
    // with kFalse, holds.
    const TPDisk ssd = make_pdisk(1, SSD, kFalse, kNotSet, 7);
    struct Case {
        const char* name;
        TStoragePool pool;
        bool matches;
    };
    // Filters are alternatives and the properties within one are all required. With kind 7 on the
    // disk, {{SSD, kind 8}} fails on the kind, while {{ROT}, {SSD, kind 7}} matches through its
    // second filter.
    const Case cases[] = {
        {"no filters matches nothing", make_pool(1, {}), false},
        {"one empty filter matches the box", make_pool(1, {{}}), true},
        {"other box", make_pool(2, {{}}), false},
        {"type", make_pool(1, {{type_is(SSD)}}), true},
        {"wrong type", make_pool(1, {{type_is(ROT)}}), false},
        {"shared false", make_pool(1, {{shared_is(false)}}), true},
        {"shared true", make_pool(1, {{shared_is(true)}}), false},
        {"read-centric never matches kNotSet", make_pool(1, {{read_centric_is(false)}}), false},
        {"kind", make_pool(1, {{kind_is(7)}}), true},
        {"every property of a filter must hold", make_pool(1, {{type_is(SSD), kind_is(8)}}), false},
        {"any filter may match", make_pool(1, {{type_is(ROT)}, {type_is(SSD), kind_is(7)}}), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdisk_matches_storage_pool(ssd, c.pool), c.matches) << c.name;
    }
}

TEST(PDiskMatchesStoragePool, PropertyWithoutValueEndsTheRun) {
    const TPDisk pdisk = make_pdisk(1, NSorvanBlobStorage::SSD, NSorvanBlobStorage::kFalse,
                                    NSorvanBlobStorage::kFalse, 0);
    ::testing::internal::CaptureStderr();
    // A try block instead of EXPECT_THROW, because the exit status is checked too. ADD_FAILURE
    // does not leave the test, so the capture of standard error is still ended below when nothing
    // is thrown.
    try {
        pdisk_matches_storage_pool(pdisk, make_pool(1, {{Property()}}));
        ADD_FAILURE() << "no exit";
    } catch (const ProcessExit& exit) {
        EXPECT_EQ(exit.status, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: unknown property in StoragePool filter\n");
}

TEST(ConvertTristateBool, Values) {
    // Comparing an optional with a bool also checks presence: an absent value equals neither true
    // nor false.
    EXPECT_EQ(convert_tristate_bool(NSorvanBlobStorage::kTrue), true);
    EXPECT_EQ(convert_tristate_bool(NSorvanBlobStorage::kFalse), false);
    EXPECT_EQ(convert_tristate_bool(NSorvanBlobStorage::kNotSet), std::nullopt);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(convert_tristate_bool(3), ProcessExit);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: incorrect value for ETriStateBool\n");
}

TEST(IsDynamicGroup, Bit31) {
    // 2147483648 is 0x80000000, the lowest id with bit 31 set; 2147483647 is 0x7FFFFFFF, the
    // highest without it.
    EXPECT_TRUE(is_dynamic_group(2147483648u));
    EXPECT_TRUE(is_dynamic_group(4294967295u));
    EXPECT_FALSE(is_dynamic_group(2147483647u));
    EXPECT_FALSE(is_dynamic_group(0));
}

// Two PDisks on node 1; a static group 0 and dynamic groups 0x80000001 (two
// VSlots on PDisk 1, one with a donor on PDisk 2) and 0x80000002 (one VSlot
// on PDisk 2).
TBaseConfig sample_base() {
    TBaseConfig base;
    for (std::uint32_t id : {1u, 2u}) {
        auto* pdisk = base.add_pdisk();
        pdisk->set_nodeid(1);
        pdisk->set_pdiskid(id);
        // PDisk 1 gets box 1 and one static slot, PDisk 2 gets box 2 and none, so a pool of box 2
        // picks out PDisk 2 alone.
        pdisk->set_boxid(id == 1 ? 1 : 2);
        pdisk->set_numstaticslots(id == 1 ? 1 : 0);
    }
    auto add_vslot = [&base](std::uint32_t pdisk, std::uint32_t slot, std::uint32_t group) {
        auto* vslot = base.add_vslot();
        vslot->mutable_vslotid()->set_nodeid(1);
        vslot->mutable_vslotid()->set_pdiskid(pdisk);
        vslot->mutable_vslotid()->set_vslotid(slot);
        vslot->set_groupid(group);
        return vslot;
    };
    add_vslot(1, 1, 0);
    // The chained setter returns nothing, so the next line reaches the same donor by index:
    // vslot(1) is the record just added. The donor needs its node as well, or it would not count
    // towards PDisk (1, 2).
    add_vslot(1, 2, 0x80000001)->add_donors()->mutable_vslotid()->set_pdiskid(2);
    base.mutable_vslot(1)->mutable_donors(0)->mutable_vslotid()->set_nodeid(1);
    add_vslot(1, 3, 0x80000001);
    add_vslot(2, 1, 0x80000002);

    auto add_group = [&base](std::uint32_t id, std::uint64_t box, std::uint64_t pool,
                             std::vector<std::uint32_t> pdisk_slot) {
        auto* group = base.add_group();
        group->set_groupid(id);
        group->set_boxid(box);
        group->set_storagepoolid(pool);
        // Reads the flat list in pairs of PDisk and slot: {1, 3, 1, 2} becomes slot 3, then slot
        // 2, both on PDisk 1. The i + 1 bound leaves out an unpaired last number.
        for (std::size_t i = 0; i + 1 < pdisk_slot.size(); i += 2) {
            auto* vslot = group->add_vslotid();
            vslot->set_nodeid(1);
            vslot->set_pdiskid(pdisk_slot[i]);
            vslot->set_vslotid(pdisk_slot[i + 1]);
        }
    };
    add_group(0, 0, 0, {1, 1});
    // The order matters to the tests: 0x80000002 comes before 0x80000001, and the latter lists
    // slot 3 before slot 2, the reverse of how the VSlot records were added.
    add_group(0x80000002, 2, 5, {2, 1});
    add_group(0x80000001, 1, 4, {1, 3, 1, 2});
    return base;
}

TEST(SnapshotMaps, GroupMapKeepsDynamicGroupsInSnapshotOrder) {
    const auto groups = build_group_map(sample_base());
    std::vector<std::uint32_t> ids;
    for (const auto& [id, group] : groups) {
        ids.push_back(id);
    }
    // A map sorted by id would start with 0x80000001. Group 0 is absent because it is static.
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x80000002, 0x80000001}));
}

TEST(SnapshotMaps, VSlotsOfGroupFollowTheGroupsList) {
    const auto base = sample_base();
    const auto vslot_map = build_vslot_map(base);
    // The argument is an index, not an id: group(2) is the third record, 0x80000001.
    const auto vslots = vslots_of_group(base.group(2), vslot_map);
    ASSERT_EQ(vslots.size(), 2u);
    EXPECT_EQ(vslots[0].vslotid().vslotid(), 3u);
    EXPECT_EQ(vslots[1].vslotid().vslotid(), 2u);

    TGroup broken = base.group(2);
    // No record has slot 99 on PDisk 1, so the lookup must throw instead of returning a shorter
    // list.
    broken.mutable_vslotid(0)->set_vslotid(99);
    EXPECT_THROW(vslots_of_group(broken, vslot_map), GeneralError);
}

// Limited to some ids, a map holds those ids' records, the last of each,
// in snapshot order: what the whole map would hold for them.
TEST(SnapshotMaps, MapsOfSomeIds) {
    TBaseConfig base = sample_base();
    // Repeats the id of vslot(1), slot (1, 1, 2), under another group, so the result shows which
    // of the two records was kept.
    auto& later = *base.add_vslot();
    later = base.vslot(1);
    later.set_groupid(0x80000009);
    auto& later_pdisk = *base.add_pdisk();
    later_pdisk = base.pdisk(0);
    later_pdisk.set_boxid(7);

    // (1, 9, 9) has no record and must simply be missing from the result.
    const std::set<VSlotId> slots = {{1, 1, 3}, {1, 1, 2}, {1, 9, 9}};
    const auto vslots = build_vslot_map(base, &slots);
    std::vector<std::pair<VSlotId, std::uint32_t>> vslot_entries;
    for (const auto& [id, vslot] : vslots) {
        vslot_entries.emplace_back(id, vslot.groupid());
    }
    // The repeated id keeps the place of its first record but the content of its last: slot 2
    // stays ahead of slot 3 and carries group 0x80000009.
    EXPECT_EQ(vslot_entries, (std::vector<std::pair<VSlotId, std::uint32_t>>{{{1, 1, 2}, 0x80000009},
                                                                              {{1, 1, 3}, 0x80000001}}));

    const std::set<PDiskId> pdisks = {{1, 1}};
    const auto pdisk_map = build_pdisk_map(base, &pdisks);
    ASSERT_EQ(pdisk_map.size(), 1u);
    EXPECT_EQ(pdisk_map.at({1, 1}).boxid(), 7u);
    // The limited and the whole map must agree on the repeated PDisk; box 7 comes from its later
    // record.
    EXPECT_EQ(build_pdisk_map(base).at({1, 1}).boxid(), 7u);
}

TEST(SnapshotMaps, PDiskUsage) {
    const auto base = sample_base();
    struct Case {
        const char* name;
        bool count_donors;
        std::optional<TStoragePool> pool;
        std::vector<std::pair<PDiskId, std::uint32_t>> usage;
    };
    // PDisk 1 has one static slot plus dynamic slots 2 and 3, which makes 3. PDisk 2 has no static
    // slot and one dynamic slot, which makes 1, or 2 with the donor counted.
    const Case cases[] = {
        // Static slots plus dynamic VSlots; the static group's VSlot is not counted.
        {"plain", false, std::nullopt, {{{1, 1}, 3}, {{1, 2}, 1}}},
        {"with donors", true, std::nullopt, {{{1, 1}, 3}, {{1, 2}, 2}}},
        {"pool of box 2", false, make_pool(2, {{}}), {{{1, 2}, 1}}},
    };
    for (const auto& c : cases) {
        const auto usage = build_pdisk_usage_map(base, c.count_donors, c.pool ? &*c.pool : nullptr);
        std::vector<std::pair<PDiskId, std::uint32_t>> actual(usage.begin(), usage.end());
        EXPECT_EQ(actual, c.usage) << c.name;
    }
}

TEST(SnapshotMaps, StoragePoolGroups) {
    const auto base = sample_base();
    const auto map = build_storage_pool_groups_map(base, {0, 0x80000001});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at({0, 0}).at(0).groupid(), 0u);
    EXPECT_EQ(map.at({1, 4}).at(0).groupid(), 0x80000001u);
    // The pool of the group that was not requested gets no entry at all, not an empty list.
    EXPECT_FALSE(map.contains({2, 5}));
    try {
        // A known id beside it does not rescue the unknown one: 0x80000009 is 2147483657 in the
        // message.
        build_storage_pool_groups_map(base, {0x80000001, 0x80000009});
        ADD_FAILURE() << "no error";
    } catch (const GeneralError& error) {
        EXPECT_STREQ(error.what(), "Unknown group with id 2147483657");
    }
}

TEST(SelectGroups, KnownDynamicGroupsOnly) {
    const auto base = sample_base();
    EXPECT_EQ(select_groups(base), (std::set<std::uint32_t>{0x80000001, 0x80000002}));
    EXPECT_EQ(select_groups(base, {2147483649}), std::set<std::uint32_t>{0x80000001});
    struct Case {
        std::vector<std::int64_t> ids;
        const char* message;
    };
    // Group 5 is not in the snapshot either, yet it is reported as static, so that check takes
    // precedence over the lookup. 2147483660 has bit 31 set and therefore gets the unknown-group
    // error.
    const Case cases[] = {
        {{2147483649, 0}, "Group 0 is static"},
        {{5}, "Group 5 is static"},
        {{2147483660}, "Unknown group with id 2147483660"},
    };
    for (const auto& c : cases) {
        try {
            select_groups(base, c.ids);
            ADD_FAILURE() << c.message;
        } catch (const GeneralError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(SnapshotMaps, NodeFqdnMaps) {
    TBaseConfig base;
    // The nodes come as 3, 1, 2, so the entries of host-a must read 3, 2, and the first entry of
    // the plain map is node 3 on host-a; sorting would put node 1 on host-b first.
    for (auto [id, fqdn, port] : {std::tuple{3u, "host-a", 19001}, {1u, "host-b", 19001}, {2u, "host-a", 19002}}) {
        auto* node = base.add_node();
        node->set_nodeid(id);
        node->mutable_hostkey()->set_fqdn(fqdn);
        node->mutable_hostkey()->set_icport(port);
    }
    const auto maps = build_node_fqdn_maps(base);
    EXPECT_EQ(maps.node_to_host.at(2), (std::pair<std::string, std::int32_t>{"host-a", 19002}));
    const auto& host_a = maps.fqdn_to_nodes.at("host-a");
    std::vector<std::pair<std::uint32_t, std::int32_t>> nodes(host_a.begin(), host_a.end());
    EXPECT_EQ(nodes, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{3, 19001}, {2, 19002}}));
    EXPECT_EQ(build_node_fqdn_map(base).begin()->second, "host-a");
}

TEST(Location, SubsKeepsLevelsInRange) {
    const Location full{"dc", "room", "rack", "body", 5u, 1000u};
    // The bounds are half-open. The first level sits at 10, since (10, 11) keeps it and (0, 10)
    // does not; the last sits at 255, dropped by an upper bound of 255 and kept by 256.
    EXPECT_EQ(full.subs(20, 255), (Location{std::nullopt, "room", "rack", "body", 5u, std::nullopt}));
    EXPECT_EQ(full.subs(0, 10), Location{});
    EXPECT_EQ(full.subs(10, 11), (Location{"dc", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                           std::nullopt}));
    EXPECT_EQ(full.subs(0, 256), full);
}

TEST(Location, TextFormAndConstruction) {
    // Six levels are joined by five commas, and an absent level leaves its place empty.
    EXPECT_EQ((Location{"1", std::nullopt, std::nullopt, std::nullopt, 5u, std::nullopt}).to_string(), "1,,,,5,");
    NActorsInterconnect::TNodeLocation named;
    named.set_datacenter("dc-1");
    named.set_rack("r7");
    const Location location = Location::from_location(named, 42);
    // Names not set in the message become empty strings, not absent levels, and 42 fills the fifth
    // level. The text form shows both kinds of gap alike, but equality tells them apart.
    EXPECT_EQ(location, (Location{"dc-1", "", "r7", "", 42u, std::nullopt}));
    EXPECT_EQ(location.to_string(), "dc-1,,r7,,42,");
    // An upper bound of 254 must cut off a level that is set here, or the two would be equal.
    EXPECT_NE(location, location.subs(0, 254));
    // Equal locations built separately must hash alike, as unordered containers require.
    EXPECT_EQ(std::hash<Location>{}(location), std::hash<Location>{}(Location::from_location(named, 42)));
}

}  // namespace
}  // namespace vantel
