#include "lib/grouptool/group_mapper.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/commands/errors.h"
#include "lib/grouptool/check_group.h"

namespace vantel {
namespace {

using PDisk = GroupMapper::PDisk;
using Layout = GroupMapper::Layout;

constexpr std::uint64_t kPlanned = GroupMapper::kFirstPlannedGroupId;

TPDisk pdisk_record(std::uint32_t node, std::uint32_t pdisk) {
    TPDisk record;
    record.set_nodeid(node);
    record.set_pdiskid(pdisk);
    return record;
}

struct Disk {
    PDiskId id;
    PDiskLocation location;
    std::int64_t used = 0;
    std::uint32_t expected = 16;
    std::set<std::uint64_t> groups = {};
};

OrderedMap<PDiskId, PDisk> pdisk_map(const std::vector<Disk>& disks) {
    OrderedMap<PDiskId, PDisk> map;
    for (const Disk& disk : disks) {
        const auto& [node, pdisk] = disk.id;
        map.insert(disk.id, PDisk(pdisk_record(node, pdisk), disk.location, disk.used, disk.expected, disk.groups));
    }
    return map;
}

TStoragePool pool(const std::string& erasure, std::uint32_t realms = 0, std::uint32_t domains = 0,
                  std::uint32_t vdisks = 0) {
    TStoragePool sp;
    sp.set_erasurespecies(erasure);
    sp.mutable_geometry()->set_numfailrealms(realms);
    sp.mutable_geometry()->set_numfaildomainsperfailrealm(domains);
    sp.mutable_geometry()->set_numvdisksperfaildomain(vdisks);
    return sp;
}

// One disk (node n, PDisk 1) per rack of one data centre: distinct fail
// domains under the default levels, (1, 2, 1, 10 + n).
Disk on_own_rack(std::uint32_t node, std::int64_t used = 0, std::set<std::uint64_t> groups = {}) {
    return Disk{{node, 1}, {1, 2, 1, 10 + node}, used, 16, std::move(groups)};
}

// Plenty of room for any slot size on every disk of the map.
std::map<PDiskId, std::uint64_t> free_space(const GroupMapper& mapper, std::uint64_t bytes = 1000) {
    std::map<PDiskId, std::uint64_t> free;
    for (const auto& [id, pdisk] : mapper.pdisk_map()) {
        free[id] = bytes;
    }
    return free;
}

Layout layout_of(const std::vector<std::vector<std::vector<PDiskId>>>& cells) {
    Layout layout;
    for (const auto& realm : cells) {
        auto& out_realm = layout.emplace_back();
        for (const auto& domain : realm) {
            auto& out_domain = out_realm.emplace_back();
            for (const PDiskId& id : domain) {
                out_domain.emplace_back(id);
            }
        }
    }
    return layout;
}

std::string error_of(auto&& call) {
    try {
        call();
    } catch (const GeneralError& e) {
        return e.what();
    }
    return "no error";
}

TEST(GroupMapperGeometryTest, FromPoolOrSpecies) {
    struct Case {
        TStoragePool sp;
        std::uint32_t realms, domains, vdisks;
    };
    const std::vector<Case> cases = {
        {pool("mirror-3-dc"), 3, 3, 1}, {pool("block-4-2"), 1, 8, 1},   {pool("mirror-3"), 1, 4, 1},
        {pool("none"), 1, 1, 1},        {pool("mirror-3of4"), 1, 8, 1}, {pool("block-4-2", 1, 2, 2), 1, 2, 2},
        // Counts of its own take any species, known or not.
        {pool("mirror-2", 2, 1, 1), 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sp.ShortDebugString());
        const GroupMapper::Geometry g = GroupMapper::get_geometry(c.sp);
        EXPECT_EQ(g.num_fail_realms, c.realms);
        EXPECT_EQ(g.num_fail_domains_per_fail_realm, c.domains);
        EXPECT_EQ(g.num_vdisks_per_fail_domain, c.vdisks);
    }
    EXPECT_EQ(error_of([] { GroupMapper::get_geometry(pool("mirror-2")); }), "unexpected erasure type mirror-2");
}

TEST(GroupMapperPDiskTest, RecordFitsAndText) {
    EXPECT_EQ(error_of([] { PDisk(pdisk_record(1, 1000), {}, -1, 16); }),
              "negative used slot count -1 of PDisk [1:1000]");

    struct FitCase {
        std::int64_t used;
        std::uint32_t expected;
        std::uint32_t ceiling;
        bool fits;
    };
    for (const FitCase& c : std::vector<FitCase>{{0, 1, 0, true},
                                                 {1, 1, 5, false},  // no room left
                                                 {15, 16, 15, true},
                                                 {2, 16, 1, false},  // above the ceiling
                                                 {1, 16, 1, true},
                                                 {0, 0, 255, false}}) {
        EXPECT_EQ(PDisk(pdisk_record(1, 1000), {}, c.used, c.expected).fits(c.ceiling), c.fits)
            << c.used << "/" << c.expected << " under " << c.ceiling;
    }

    const PDisk disk(pdisk_record(1, 1000), {1, 2, 1, 3}, 2, 16, {2147483649, 2147483648});
    EXPECT_EQ(disk.get_id(), PDiskId(1, 1000));
    EXPECT_EQ(disk.to_string(), "1:1000@1,2,1,3(2/16)/2147483648,2147483649");
    EXPECT_EQ(PDisk(pdisk_record(7, 1001), {1, 1, 1, 1}, 0, 8).to_string(), "7:1001@1,1,1,1(0/8)/");
}

TEST(GroupMapperCreateGroupTest, ShapedByGeometry) {
    const GroupMapper mapper({}, pool("mirror-3-dc"));
    const Layout empty = mapper.create_group();
    ASSERT_EQ(empty.size(), 3u);
    for (const auto& realm : empty) {
        ASSERT_EQ(realm.size(), 3u);
        for (const auto& domain : realm) {
            EXPECT_EQ(domain, std::vector<std::optional<PDiskId>>(1));
        }
    }
    const Layout filled = mapper.create_group({{{2, 1, 0}, {5, 1000}}, {{0, 0, 0}, {1, 1000}}});
    EXPECT_EQ(filled[2][1][0], PDiskId(5, 1000));
    EXPECT_EQ(filled[0][0][0], PDiskId(1, 1000));
    EXPECT_EQ(filled[1][1][0], std::nullopt);
    EXPECT_THROW(mapper.create_group({{{0, 3, 0}, {1, 1000}}}), GeneralError);
}

// Four data centres of three racks, numbered rack by rack: node n stands in
// data centre (n - 1) % 4, rack (n - 1) / 4. The first choice is node 1
// (all equal, smallest id); its data centre becomes fail realm 0, whose
// other fail domains may take only nodes 5 and 9 of it. Each later choice
// is the smallest id among the lists the open cells allow, so nodes 2, 3
// open realms 1 and 2, and the fourth data centre stays unused.
TEST(GroupMapperAllocateTest, MirrorThreeDcSpreadsRealmsOverDataCentres) {
    std::vector<Location> locations;
    for (std::uint32_t node = 1; node <= 12; ++node) {
        locations.push_back({.dc = "dc-" + std::to_string((node - 1) % 4),
                             .room = "",
                             .rack = "rack-" + std::to_string((node - 1) / 4),
                             .body = "",
                             .node = node,
                             .disk = 1});
    }
    const auto decomposed = decompose_location_map_by_levels({}, locations);
    std::vector<Disk> disks;
    for (const Location& location : locations) {
        disks.push_back({{*location.node, 1}, decomposed.at(location)});
    }
    GroupMapper mapper(pdisk_map(disks), pool("mirror-3-dc"));
    std::map<std::uint64_t, std::uint64_t> slot_size = {{2147483648, 100}};

    const auto [layout, existing] = mapper.allocate({2147483648}, false, false, slot_size, free_space(mapper));

    EXPECT_EQ(layout, layout_of({{{{1, 1}}, {{5, 1}}, {{9, 1}}},
                                 {{{2, 1}}, {{6, 1}}, {{10, 1}}},
                                 {{{3, 1}}, {{7, 1}}, {{11, 1}}}}));
    EXPECT_EQ(existing, 2147483648u);
    GroupLocations planned;
    for (std::uint32_t r = 0; r < 3; ++r) {
        for (std::uint32_t d = 0; d < 3; ++d) {
            planned.push_back({{r, d, 0}, mapper.pdisk_map().at(*layout[r][d][0]).location});
        }
    }
    EXPECT_EQ(check_group(planned), std::nullopt);
    EXPECT_EQ(slot_size.at(kPlanned), 100u);
    EXPECT_EQ(mapper.group_id(), kPlanned + 1);
    EXPECT_EQ(mapper.pdisk_map().at({4, 1}).to_string(), "4:1@1,8,1,9(0/16)/");
    EXPECT_EQ(mapper.pdisk_map().at({5, 1}).to_string(), "5:1@1,2,1,10(1/16)/4294967296");
}

TEST(GroupMapperAllocateTest, LeastUsedFirstThenSmallestId) {
    // Used 1, 0, 1, 0: no fit under ceiling 0 gives four fail domains, so
    // the ceiling is 1; the two unused disks come first, by id.
    GroupMapper mapper(pdisk_map({on_own_rack(1, 1), on_own_rack(2, 0), on_own_rack(3, 1), on_own_rack(4, 0)}),
                       pool("mirror-3"));
    std::map<std::uint64_t, std::uint64_t> slot_size = {{2147483648, 100}};
    const auto free = free_space(mapper);

    const auto first = mapper.allocate({2147483648}, false, false, slot_size, free);
    EXPECT_EQ(first.first, layout_of({{{{2, 1}}, {{4, 1}}, {{1, 1}}, {{3, 1}}}}));

    // The second group sees the first on every disk: the ceiling is 2 now
    // and the used counts 2, 1, 2, 1 order the choice the same way.
    const auto second = mapper.allocate({2147483648}, false, false, slot_size, free);
    EXPECT_EQ(second.first, first.first);
    EXPECT_EQ(mapper.group_id(), kPlanned + 2);
    EXPECT_EQ(slot_size,
              (std::map<std::uint64_t, std::uint64_t>{{2147483648, 100}, {kPlanned, 100}, {kPlanned + 1, 100}}));
    EXPECT_EQ(mapper.pdisk_map().at({1, 1}).to_string(), "1:1@1,2,1,11(3/16)/4294967296,4294967297");
    EXPECT_EQ(mapper.pdisk_map().at({2, 1}).to_string(), "2:1@1,2,1,12(2/16)/4294967296,4294967297");
}

TEST(GroupMapperAllocateTest, TwoVDisksPerFailDomainStayOnOneRack) {
    // Racks: 11 holds node 1 (PDisks 1, 2), 13 holds node 3 (PDisks 1, 2),
    // 14 node 4. The first fail domain takes rack 11; the second, narrowed
    // to the rest of the data centre, starts with the smallest id left and
    // keeps its second VDisk on that rack.
    GroupMapper mapper(pdisk_map({{{1, 1}, {1, 2, 1, 11}},
                                  {{1, 2}, {1, 2, 1, 11}},
                                  {{3, 1}, {1, 2, 1, 13}},
                                  {{3, 2}, {1, 2, 1, 13}},
                                  {{4, 1}, {1, 2, 1, 14}}}),
                       pool("mirror-3of4", 1, 2, 2));
    std::map<std::uint64_t, std::uint64_t> slot_size = {{7, 1}};
    const auto [layout, existing] = mapper.allocate({7}, false, false, slot_size, free_space(mapper));
    EXPECT_EQ(layout, layout_of({{{{1, 1}, {1, 2}}, {{3, 1}, {3, 2}}}}));
}

TEST(GroupMapperAllocateTest, Failures) {
    std::map<std::uint64_t, std::uint64_t> slot_size = {{7, 1}};
    {
        // Every disk full: no ceiling up to 255 leaves anything.
        GroupMapper mapper(pdisk_map({{{1, 1}, {1, 2, 1, 11}, 16, 16}, {{2, 1}, {1, 2, 1, 12}, 3, 3}}), pool("none"));
        EXPECT_EQ(error_of([&] { mapper.allocate({7}, false, false, slot_size, free_space(mapper)); }),
                  "unable to allocate new group, sorry");
        EXPECT_EQ(mapper.pdisk_map().at({1, 1}).num_used_slots, 16u);
    }
    {
        // Three fail domains in one data centre are not enough for mirror-3.
        GroupMapper mapper(pdisk_map({on_own_rack(1), on_own_rack(2), on_own_rack(3)}), pool("mirror-3"));
        EXPECT_EQ(error_of([&] { mapper.allocate({7}, false, false, slot_size, free_space(mapper)); }),
                  "unable to allocate new group, sorry");
    }
    {
        // Enough fail domains in data centre 2, but the least used disk sits
        // alone in data centre 3: the realm narrowed to it runs out.
        GroupMapper mapper(pdisk_map({{{1, 1}, {1, 2, 1, 11}, 1},
                                      {{2, 1}, {1, 2, 1, 12}, 1},
                                      {{3, 1}, {1, 2, 1, 13}, 1},
                                      {{4, 1}, {1, 2, 1, 14}, 1},
                                      {{5, 1}, {1, 3, 1, 15}, 0}}),
                           pool("mirror-3"));
        EXPECT_EQ(error_of([&] { mapper.allocate({7}, false, false, slot_size, free_space(mapper)); }),
                  "unable to allocate new group, sorry");
    }
    {
        // No existing group to join: the layout was planned (and stays on
        // the disks), but the call fails and the next id is not used up.
        GroupMapper mapper(pdisk_map({on_own_rack(1)}), pool("none"));
        EXPECT_EQ(error_of([&] { mapper.allocate({}, false, false, slot_size, free_space(mapper)); }),
                  "failed to allocate group");
        EXPECT_EQ(mapper.pdisk_map().at({1, 1}).to_string(), "1:1@1,2,1,11(1/16)/4294967296");
        EXPECT_EQ(mapper.group_id(), kPlanned);
    }
    {
        // The only existing group's slots do not fit the chosen disk.
        GroupMapper mapper(pdisk_map({on_own_rack(1)}), pool("none"));
        std::map<std::uint64_t, std::uint64_t> large = {{7, 1001}};
        EXPECT_EQ(error_of([&] { mapper.allocate({7}, false, false, large, free_space(mapper)); }),
                  "failed to allocate group");
        EXPECT_FALSE(large.contains(kPlanned));
    }
}

// Existing groups 10 (disks 1-4) and 11 (disks 5-8); group 20, not among the
// existing ones, shares disks 1, 5, 6 and 7. Every disk has one used slot.
// The first choice is disk 1 in every mode (one existing group everywhere,
// smallest id); it counts 10 and 20 once. Then:
// - honouring existing groups, sharing group 10 ranks first: 2, 3, 4;
// - otherwise, without randomizing, sharing group 20 ranks first (5, then
//   6 and 7, which share 20 twice), and group 11 gathers 3 of 4;
// - otherwise, randomizing, sharing group 20 ranks last and sharing 10
//   still beats sharing nothing: 2, 3, 4.
std::vector<Disk> disks_shared_by_groups() {
    std::vector<Disk> disks;
    for (std::uint32_t node = 1; node <= 8; ++node) {
        std::set<std::uint64_t> groups = {node <= 4 ? 10u : 11u};
        if (node == 1 || node == 5 || node == 6 || node == 7) {
            groups.insert(20);
        }
        disks.push_back(on_own_rack(node, 1, groups));
    }
    return disks;
}

struct PreferenceCase {
    std::string name;
    bool honor_existing_groups;
    bool randomize;
    std::vector<std::uint32_t> nodes;  // of the four fail domains
    std::uint64_t existing;
};

class GroupMapperPreferenceTest : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(GroupMapperPreferenceTest, FollowsOrAvoidsOtherGroups) {
    const PreferenceCase& c = GetParam();
    GroupMapper mapper(pdisk_map(disks_shared_by_groups()), pool("mirror-3"));
    std::map<std::uint64_t, std::uint64_t> slot_size = {{10, 100}, {11, 200}, {20, 300}};
    const auto [layout, existing] =
        mapper.allocate({10, 11}, c.randomize, c.honor_existing_groups, slot_size, free_space(mapper));
    std::vector<std::uint32_t> nodes;
    for (const auto& domain : layout.at(0)) {
        nodes.push_back(std::get<0>(*domain.at(0)));
    }
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(existing, c.existing);
    EXPECT_EQ(slot_size.at(kPlanned), slot_size.at(c.existing));
}

INSTANTIATE_TEST_SUITE_P(Modes, GroupMapperPreferenceTest,
                         ::testing::Values(PreferenceCase{"honor", true, false, {1, 2, 3, 4}, 10},
                                           PreferenceCase{"honor_randomized", true, true, {1, 2, 3, 4}, 10},
                                           PreferenceCase{"follow_others", false, false, {1, 5, 6, 7}, 11},
                                           PreferenceCase{"avoid_others", false, true, {1, 2, 3, 4}, 10}),
                         [](const auto& info) { return info.param.name; });

TEST(GroupMapperAllocateTest, ExistingGroupMustFitEveryChosenDisk) {
    // As "follow_others" above (layout 1, 5, 6, 7; group 11 shared 3 times,
    // 10 once), but disk 6 has too little room for group 11's slots.
    GroupMapper mapper(pdisk_map(disks_shared_by_groups()), pool("mirror-3"));
    std::map<std::uint64_t, std::uint64_t> slot_size = {{10, 100}, {11, 200}};
    auto free = free_space(mapper);
    free[{6, 1}] = 199;
    const auto [layout, existing] = mapper.allocate({10, 11}, false, false, slot_size, free);
    EXPECT_EQ(existing, 10u);
    EXPECT_EQ(slot_size.at(kPlanned), 100u);
}

}  // namespace
}  // namespace vantel
