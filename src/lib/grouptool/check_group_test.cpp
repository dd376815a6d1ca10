#include "lib/grouptool/check_group.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/commands/errors.h"

namespace vantel {
namespace {

// Locations below are written as (realm prefix, realm infix, domain prefix,
// domain infix); under the default levels: (1, data centre, 1, rack).

// `realms` fail realms of `domains` fail domains with one VDisk each; fail
// realm r in data centre 10 + r, fail domain d of it on rack 100 * r + d.
GroupLocations well_formed(std::uint32_t realms, std::uint32_t domains) {
    GroupLocations content;
    for (std::uint32_t r = 0; r < realms; ++r) {
        for (std::uint32_t d = 0; d < domains; ++d) {
            content.push_back({{r, d, 0}, {1, 10 + r, 1, 100 * r + d}});
        }
    }
    return content;
}

// The well-formed group with one VDisk moved.
GroupLocations moved(GroupLocations content, VDiskIdShort vdisk, PDiskLocation to) {
    for (auto& [id, location] : content) {
        if (id == vdisk) {
            location = to;
        }
    }
    return content;
}

struct CheckCase {
    std::string name;
    GroupLocations content;
    std::optional<std::string> expected;
};

class CheckGroupTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckGroupTest, ReportsEveryViolation) {
    EXPECT_EQ(check_group(GetParam().content), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CheckGroupTest,
    ::testing::Values(
        CheckCase{"empty_group", {}, std::nullopt},
        CheckCase{"mirror_3_dc", well_formed(3, 3), std::nullopt},
        CheckCase{"block_4_2", well_formed(1, 8), std::nullopt},
        // Fail domain (0, 7) on the rack of (0, 0): equal child sets under
        // fail realm 0, 7 distinct among 8.
        CheckCase{"two_domains_on_one_rack", moved(well_formed(1, 8), {0, 7, 0}, {1, 10, 1, 0}),
                  "intersecting locations at prefix \"0\": 7 != 8"},
        CheckCase{"realm_with_two_domains_on_one_rack", {{{0, 0, 0}, {1, 2, 1, 3}}, {{0, 1, 0}, {1, 2, 1, 3}}},
                  "intersecting locations at prefix \"0\": 1 != 2"},
        // Fail domain (0, 1) holds two VDisks on two racks: two full
        // locations where one is expected.
        CheckCase{"domain_over_two_racks",
                  {{{0, 0, 0}, {1, 2, 1, 3}},
                   {{0, 0, 1}, {1, 2, 1, 3}},
                   {{0, 1, 0}, {1, 2, 1, 4}},
                   {{0, 1, 1}, {1, 2, 1, 5}}},
                  "nonunique locations at key \"0:1\": 2 != 1"},
        // Fail realm 0 reaches into data centre 11 of realm 1: two realm
        // locations and two domain prefixes under key 0. The child sets of
        // the realms overlap without being equal, which the check lets pass.
        CheckCase{"realm_over_two_data_centres", moved(well_formed(3, 3), {0, 2, 0}, {1, 11, 1, 199}),
                  "nonunique locations at key \"0\": 4 != 2"},
        // Fail realms 0 and 1 both in data centre 10: 2 distinct among 3.
        CheckCase{"two_realms_in_one_data_centre",
                  moved(moved(moved(well_formed(3, 3), {1, 0, 0}, {1, 10, 1, 50}), {1, 1, 0}, {1, 10, 1, 51}),
                        {1, 2, 0}, {1, 10, 1, 52}),
                  "intersecting locations at prefix \"\": 2 != 3"},
        CheckCase{"two_realm_prefixes", moved(well_formed(1, 4), {0, 3, 0}, {2, 10, 2, 3}),
                  "nonunique locations at key \"\": 2 != 1, nonunique locations at key \"0\": 4 != 2"},
        // Non-unique records come first, each kind in order of first use.
        CheckCase{"several_violations_in_order",
                  {{{0, 1, 0}, {1, 2, 1, 3}},
                   {{0, 1, 1}, {1, 2, 1, 4}},
                   {{0, 0, 0}, {1, 2, 1, 5}},
                   {{0, 0, 1}, {1, 2, 1, 6}},
                   {{0, 2, 0}, {1, 2, 1, 5}},
                   {{0, 2, 1}, {1, 2, 1, 6}}},
                  "nonunique locations at key \"0:1\": 2 != 1, nonunique locations at key \"0:0\": 2 != 1, "
                  "nonunique locations at key \"0:2\": 2 != 1, intersecting locations at prefix \"0\": 2 != 3"}),
    [](const auto& info) { return info.param.name; });

TEST(CheckGroupLocationMapTest, TranslatesLocationsFirst) {
    const Location rack1 = {.dc = "dc-1", .room = "", .rack = "rack-1", .body = "", .node = 1, .disk = 1000};
    const Location rack1_other = {.dc = "dc-1", .room = "", .rack = "rack-1", .body = "", .node = 2, .disk = 1000};
    const Location rack2 = {.dc = "dc-1", .room = "", .rack = "rack-2", .body = "", .node = 3, .disk = 1000};
    const auto map = decompose_location_map_by_levels({}, {rack1, rack1_other, rack2});

    EXPECT_EQ(check_group({{{0, 0, 0}, rack1}, {{0, 1, 0}, rack2}}, map), std::nullopt);
    // Two nodes of one rack are one fail domain under the default levels.
    EXPECT_EQ(check_group({{{0, 0, 0}, rack1}, {{0, 1, 0}, rack1_other}, {{0, 2, 0}, rack2}}, map),
              "intersecting locations at prefix \"0\": 2 != 3");

    const Location elsewhere = {.dc = "dc-2", .room = "", .rack = "rack-1", .body = "", .node = 9, .disk = 1000};
    EXPECT_THROW(check_group({{{0, 0, 0}, rack1}, {{0, 1, 0}, elsewhere}}, map), GeneralError);
}

}  // namespace
}  // namespace vantel
