#include "lib/grouptool/pdisk_location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel {
namespace {

// A disk as a node's location record gives it: unset texts are empty.
Location disk_at(const std::string& dc, const std::string& room, const std::string& rack, std::uint32_t node,
                 std::uint32_t disk) {
    return Location{.dc = dc, .room = room, .rack = rack, .body = "", .node = node, .disk = disk};
}

struct DecomposeCase {
    std::string name;
    GeometryLevels levels;
    std::vector<Location> locations;
    std::vector<PDiskLocation> expected;  // of each location, in order
};

class DecomposeTest : public ::testing::TestWithParam<DecomposeCase> {};

TEST_P(DecomposeTest, GivesEachLocationItsIds) {
    const DecomposeCase& c = GetParam();
    const auto decomposed = decompose_location_map_by_levels(c.levels, c.locations);
    EXPECT_EQ(decomposed.size(), c.locations.size());
    for (std::size_t i = 0; i < c.locations.size(); ++i) {
        SCOPED_TRACE(c.locations[i].to_string());
        ASSERT_TRUE(decomposed.contains(c.locations[i]));
        EXPECT_EQ(decomposed.at(c.locations[i]), c.expected[i]) << decomposed.at(c.locations[i]).debug_string();
    }
}

const Location a1 = disk_at("dc-a", "", "r1", 1, 1000);
const Location a2 = disk_at("dc-a", "", "r2", 2, 1000);
const Location b1 = disk_at("dc-b", "", "r1", 3, 1000);
const Location a1_other_node = disk_at("dc-a", "", "r1", 4, 1001);
const Location a1_room = disk_at("dc-a", "m1", "r1", 5, 1000);

// Default levels: realm prefix and domain prefix are both the empty location
// (id 1 from the first disk on), the realm infix is the data centre and the
// domain infix data centre, room and rack. Ids follow first sight, in the
// order realm prefix, realm infix, domain prefix, domain infix.
const std::vector<Location> sample = {a1, a2, b1, a1_other_node, a1_room};
const std::vector<PDiskLocation> by_default_levels = {{1, 2, 1, 3}, {1, 2, 1, 4}, {1, 5, 1, 6}, {1, 2, 1, 3},
                                                      {1, 2, 1, 7}};

INSTANTIATE_TEST_SUITE_P(
    Levels, DecomposeTest,
    ::testing::Values(
        DecomposeCase{"all_zero_means_default", {0, 0, 0, 0}, sample, by_default_levels},
        DecomposeCase{"explicit_default", {10, 20, 10, 40}, sample, by_default_levels},
        // Fail domains down to the node: two nodes of one rack are apart.
        DecomposeCase{"node_domains",
                      {10, 20, 10, 255},
                      {a1, a1_other_node, a2},
                      {{1, 2, 1, 3}, {1, 2, 1, 4}, {1, 2, 1, 5}}},
        // Realm prefix = data centre = domain prefix, one id for both; room
        // alone is the realm infix, room and rack the domain infix. Equal
        // parts share ids across data centres too: b1 has a1's room and rack.
        DecomposeCase{"shared_ids_across_components",
                      {20, 30, 20, 40},
                      {a1, a1_room, b1},
                      {{1, 2, 1, 3}, {1, 4, 1, 5}, {6, 2, 6, 3}}},
        DecomposeCase{"no_locations", {0, 0, 0, 0}, {}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(PDiskLocationTest, TextForms) {
    const PDiskLocation location{1, 2, 1, 3};
    EXPECT_EQ(location.to_string(), "1,2,1,3");
    EXPECT_EQ(location.debug_string(), "PDiskLocation(1, 2, 1, 3)");
    EXPECT_EQ(location.prefix(0), std::vector<std::uint32_t>{});
    EXPECT_EQ(location.prefix(3), (std::vector<std::uint32_t>{1, 2, 1}));
}

}  // namespace
}  // namespace vantel
