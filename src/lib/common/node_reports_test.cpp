// Merging one viewer answer into the map, as fetch_json_info does per batch,
// with the odd values a node may write.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lib/common/node_monitoring.h"

namespace vantel {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The "Tag" of the entry kept for a vdiskinfo slot reported twice with these
// generations (null: the field is left out).
std::string kept_tag(const json& first_generation, const json& second_generation) {
    ordered_json first = {{"PDiskId", 1}, {"VDiskSlotId", 2}, {"Tag", "first"}};
    ordered_json second = {{"PDiskId", 1}, {"VDiskSlotId", 2}, {"Tag", "second"}};
    if (!first_generation.is_null()) {
        first["GroupGeneration"] = first_generation;
    }
    if (!second_generation.is_null()) {
        second["GroupGeneration"] = second_generation;
    }
    const ordered_json answer = {{"5", {{"VDiskStateInfo", ordered_json::array({first, second})}}}};
    JsonInfoMap result;
    EXPECT_EQ(merge_node_reports("vdiskinfo", answer, result), std::vector<std::uint32_t>{5});
    EXPECT_EQ(result.size(), 1u);
    return result.at(json::array({5, 1, 2})).at("Tag").get<std::string>();
}

TEST(NodeReports, LargerGenerationWinsByValueWhateverTheNumberForm) {
    struct Case {
        const char* name;
        json first;
        json second;
        const char* kept;
    };
    const Case cases[] = {
        {"plain larger later", 3, 4, "second"},
        {"tie keeps the earlier", 4, 4, "first"},
        // -1 is below 0, not the largest unsigned number.
        {"negative loses to zero", -1, 0, "second"},
        {"negative loses to missing", -1, nullptr, "second"},
        {"negative earlier loses", -1, 2, "second"},
        {"fraction compared by value", 2.5, 2, "first"},
        // Out of every integer range: compared, not converted.
        {"huge float wins", 1e30, 7, "first"},
        {"huge negative float loses", -1e30, 0, "second"},
        {"unsigned beyond int64", json(std::uint64_t{18446744073709551615ull}), 1, "first"},
        {"text counts as zero", "9", 1, "second"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kept_tag(c.first, c.second), c.kept) << c.name;
    }
}

TEST(NodeReports, AnswersThatAreNotReportsAreSkipped) {
    const ordered_json answer = ordered_json::parse(R"({
        "x": {"SystemStateInfo": [{"Host": "a"}]},
        "99999999999": {"SystemStateInfo": [{"Host": "b"}]},
        "1": [],
        "2": {"SystemStateInfo": "not a list"},
        "3": {"SystemStateInfo": [1, "two", {"Host": "c", "NodeId": 77}]}
    })");
    JsonInfoMap result;
    // Node 2 reported the section (wrongly shaped): it counts as answered.
    EXPECT_EQ(merge_node_reports("sysinfo", answer, result), (std::vector<std::uint32_t>{2, 3}));
    ASSERT_EQ(result.size(), 1u);
    // The key is the reporting node, whatever the entry claims.
    EXPECT_EQ(result.at(json(3)).at("Host"), "c");
    EXPECT_EQ(result.at(json(3)).at("NodeId"), 3);
    EXPECT_TRUE(merge_node_reports("sysinfo", ordered_json::array({1, 2}), result).empty());
}

}  // namespace
}  // namespace vantel
