/*
 * Checks the fail model with a table of groups, one parameterised test per row, and separately the
 * error for an unknown species. Rows build their maps with group_states, which starts from a fully
 * working group and marks the listed VDisks as failed. The rows sit on both sides of each species'
 * limit, so a shifted threshold turns at least one of them red.
 */
#include "lib/grouptool/fail_model.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "lib/commands/errors.h"

namespace vantel {
namespace {

// A group of `realms` x `domains` fail domains with `vdisks` VDisks each,
// every VDisk working except those listed.
VDiskStateMap group_states(std::uint32_t realms, std::uint32_t domains, std::uint32_t vdisks,
                           const std::set<VDiskIdShort>& not_working) {
    // An id in not_working that lies outside the given ranges is ignored, so a mistyped id leaves
    // the group healthier than the row intends.
    VDiskStateMap states;
    for (std::uint32_t r = 0; r < realms; ++r) {
        for (std::uint32_t d = 0; d < domains; ++d) {
            for (std::uint32_t v = 0; v < vdisks; ++v) {
                states[{r, d, v}] = !not_working.contains({r, d, v});
            }
        }
    }
    return states;
}

// The name also becomes part of the test name and so must stay unique after the clean-up at the
// instantiation.
struct FailModelCase {
    std::string name;
    std::string erasure;
    VDiskStateMap states;
    bool keeps_data;
};

class FailModelTest : public ::testing::TestWithParam<FailModelCase> {};

TEST_P(FailModelTest, AnswersBySpecies) {
    const FailModelCase& c = GetParam();
    EXPECT_EQ(check_fail_model(c.states, c.erasure), c.keeps_data);
}

std::vector<FailModelCase> fail_model_cases() {
    std::vector<FailModelCase> cases;
    // With no VDisks both total and working are 0, which meets the rule of each known species.
    for (const char* erasure : {"none", "block-4-2", "mirror-3of4", "mirror-3", "mirror-3-dc"}) {
        cases.push_back({std::string("empty_") + erasure, erasure, {}, true});
    }
    const std::set<VDiskIdShort> none_failed;
    // Pairs of rows bracket a limit: for block-4-2, six working domains of eight give 6 + 2 >= 8
    // and pass, while five give 7 and fail. The mirror-3-dc rows vary the spread instead: two
    // failures in each of two realms lose data, four failures split 3 and 1 do not.
    cases.insert(
        cases.end(),
        {
            {"none_all_working", "none", group_states(1, 1, 1, none_failed), true},
            {"none_one_failed", "none", group_states(1, 3, 1, {{0, 2, 0}}), false},

            {"block42_six_of_eight", "block-4-2", group_states(1, 8, 1, {{0, 0, 0}, {0, 7, 0}}), true},
            {"block42_five_of_eight", "block-4-2", group_states(1, 8, 1, {{0, 0, 0}, {0, 3, 0}, {0, 7, 0}}), false},
            {"mirror3of4_two_failed", "mirror-3of4", group_states(1, 8, 2, {{0, 1, 0}, {0, 2, 1}}), true},
            {"mirror3of4_three_failed", "mirror-3of4", group_states(1, 8, 2, {{0, 1, 0}, {0, 2, 1}, {0, 5, 0}}), false},

            {"mirror3_three_of_four", "mirror-3", group_states(1, 4, 1, {{0, 2, 0}}), true},
            {"mirror3_two_of_four", "mirror-3", group_states(1, 4, 1, {{0, 2, 0}, {0, 3, 0}}), false},
            // Two failed VDisks of one fail domain are one failed fail domain.
            {"mirror3_one_domain_two_vdisks", "mirror-3", group_states(1, 4, 2, {{0, 1, 0}, {0, 1, 1}}), true},
            {"mirror3_two_domains_one_vdisk_each", "mirror-3", group_states(1, 4, 2, {{0, 1, 0}, {0, 2, 1}}), false},

            {"mirror3dc_whole_realm", "mirror-3-dc", group_states(3, 3, 1, {{1, 0, 0}, {1, 1, 0}, {1, 2, 0}}), true},
            {"mirror3dc_whole_realm_and_one_more", "mirror-3-dc",
             group_states(3, 3, 1, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {2, 1, 0}}), true},
            {"mirror3dc_one_in_each_of_two", "mirror-3-dc", group_states(3, 3, 1, {{0, 0, 0}, {2, 2, 0}}), true},
            {"mirror3dc_two_in_each_of_two", "mirror-3-dc",
             group_states(3, 3, 1, {{0, 0, 0}, {0, 1, 0}, {2, 0, 0}, {2, 2, 0}}), false},
            {"mirror3dc_one_in_each_of_three", "mirror-3-dc", group_states(3, 3, 1, {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}),
             false},
        });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Species, FailModelTest, ::testing::ValuesIn(fail_model_cases()), [](const auto& info) {
    std::string name = info.param.name;
    // GoogleTest accepts only letters, digits and underscores here, so "empty_block-4-2" becomes
    // "empty_block_4_2". The cast matters because isalnum is undefined for negative char values.
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

TEST(FailModelErrorTest, UnknownSpeciesIsAnError) {
    // The empty map is included because the species must be rejected even when there is nothing to
    // count.
    for (const VDiskStateMap& states : {VDiskStateMap{}, group_states(1, 3, 1, {})}) {
        try {
            check_fail_model(states, "mirror-2");
            // Reached only if the call returned normally; FAIL leaves the test at once, so the
            // second map is then not tried.
            FAIL() << "no error";
        } catch (const GeneralError& e) {
            EXPECT_STREQ(e.what(), "unexpected erasure type mirror-2");
        }
    }
}

}  // namespace
}  // namespace vantel
