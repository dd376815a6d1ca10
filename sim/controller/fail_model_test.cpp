#include "sim/controller/fail_model.h"

#include <gtest/gtest.h>

namespace sim::ctl {
namespace {

using H = NSorvanBlobStorage::TGroupStatus;

// Members of a group with `realms` x `domains` fail domains, one VDisk each;
// the listed (realm, domain) pairs do not work.
std::vector<MemberState> members(uint32_t realms, uint32_t domains,
                                 const std::vector<std::pair<uint32_t, uint32_t>>& failed) {
    std::vector<MemberState> out;
    for (uint32_t r = 0; r < realms; ++r)
        for (uint32_t d = 0; d < domains; ++d) {
            bool working = true;
            for (const auto& f : failed) working = working && f != std::make_pair(r, d);
            out.push_back({r, d, working});
        }
    return out;
}

struct Case {
    const char* species;
    uint32_t realms, domains;
    std::vector<std::pair<uint32_t, uint32_t>> failed;
    bool keeps;
    H::E health;
};

TEST(FailModel, WhatEachSpeciesSurvives) {
    const std::vector<Case> cases = {
        {"none", 1, 1, {}, true, H::FULL},
        {"none", 1, 1, {{0, 0}}, false, H::DISINTEGRATED},
        {"block-4-2", 1, 8, {{0, 1}}, true, H::PARTIAL},
        {"block-4-2", 1, 8, {{0, 1}, {0, 2}}, true, H::DEGRADED},
        {"block-4-2", 1, 8, {{0, 1}, {0, 2}, {0, 3}}, false, H::DISINTEGRATED},
        {"mirror-3of4", 1, 8, {{0, 0}, {0, 7}}, true, H::DEGRADED},
        {"mirror-3", 1, 4, {}, true, H::FULL},
        {"mirror-3", 1, 4, {{0, 3}}, true, H::DEGRADED},
        {"mirror-3", 1, 4, {{0, 0}, {0, 3}}, false, H::DISINTEGRATED},
        // A whole realm plus one domain elsewhere is still safe, but then
        // any further failure in the third realm loses data.
        {"mirror-3-dc", 3, 3, {{0, 0}, {0, 1}, {0, 2}, {1, 0}}, true, H::DEGRADED},
        {"mirror-3-dc", 3, 3, {{0, 0}}, true, H::PARTIAL},
        {"mirror-3-dc", 3, 3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, false, H::DISINTEGRATED},
        {"mirror-3-dc", 3, 3, {{0, 0}, {1, 0}, {2, 0}}, false, H::DISINTEGRATED},
        {"mirror-3-dc", 3, 3, {{0, 0}, {1, 0}}, true, H::DEGRADED},
        // Unknown species tolerate nothing.
        {"mirror-9", 1, 4, {{0, 0}}, false, H::DISINTEGRATED},
    };
    for (const auto& c : cases) {
        const auto m = members(c.realms, c.domains, c.failed);
        SCOPED_TRACE(std::string(c.species) + " failed " + std::to_string(c.failed.size()));
        EXPECT_EQ(keeps_data(c.species, m), c.keeps);
        EXPECT_EQ(group_health(c.species, m), c.health);
    }
}

TEST(FailModel, OneFailedVDiskFailsItsWholeDomain) {
    // Two VDisks per fail domain: two failures in one domain count once.
    std::vector<MemberState> m = {{0, 0, false}, {0, 0, false}, {0, 1, true}, {0, 1, true},
                                  {0, 2, true},  {0, 2, true},  {0, 3, true}, {0, 3, true}};
    EXPECT_TRUE(keeps_data("mirror-3", m));
    m[2].working = false;
    EXPECT_FALSE(keeps_data("mirror-3", m));
}

}  // namespace
}  // namespace sim::ctl
