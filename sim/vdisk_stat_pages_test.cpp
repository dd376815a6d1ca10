/*
 * Tests the VDisk pages at three levels. The fixture tests send requests through vdisk_stat_page
 * against a small two-node scenario and check status and body. The renderer tests call the pure
 * functions with hand-made sources and check relations between the numbers, because generated
 * sizes are not fixed here. The last test loads, dumps and reloads the same scenario and then
 * feeds the loader malformed VDisk entries.
 */
#include "sim/vdisk_stat_pages.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "sim/scenario.h"
#include "sim/vdisk_page_render.h"

namespace sim {
namespace {

using nlohmann::json;

// Two nodes, one group of two slots. Slot 1:1000 on node 1 has fixed
// tablets and a fixed efficiency page; the slot on node 2 fails its pages.
const char* kStatPagesScenario = R"({
  "base_config": {
    "Node": [ {"NodeId": 1, "HostKey": {"Fqdn": "127.0.1.1", "IcPort": 19001}},
              {"NodeId": 2, "HostKey": {"Fqdn": "127.0.1.2", "IcPort": 19001}} ],
    "PDisk": [ {"NodeId": 1, "PDiskId": 1, "BoxId": "1"}, {"NodeId": 2, "PDiskId": 1, "BoxId": "1"} ],
    "VSlot": [
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 1,
       "Status": "READY", "VDiskMetrics": {"AllocatedSize": 1000000000}},
      {"VSlotId": {"NodeId": 2, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "GroupGeneration": 1,
       "FailDomainIdx": 1, "Status": "READY"} ],
    "Group": [ {"GroupId": 2147483648, "GroupGeneration": 1, "ErasureSpecies": "mirror-3",
                "BoxId": "1", "StoragePoolId": "1"} ]
  },
  "nodes": {
    "1": {"vdisks": {"1:1000": {"tablets": [{"TabletId": "72075186224037888", "Channels": [0, 1536, 300]}],
                                "efficiency_page": "<html>fixed</html>"}}},
    "2": {"vdisks": {"1:1000": {"pages_fail": true}}}
  }
})";

// GoogleTest makes a new fixture for each test, so each one starts from a freshly loaded state,
// while the slot index behind vdisk_stat_page is shared by them all.
class VDiskStatPages : public ::testing::Test {
protected:
    SharedState shared;
    void SetUp() override { shared.state = load_scenario_text(kStatPagesScenario); }

    // An absent result is reported with its path, and value_or then supplies a default page so
    // that the test continues without reading an empty optional.
    PageResult page(const std::string& host, const std::string& path, const Params& params = {}) {
        auto result = vdisk_stat_page(shared, host, path, params);
        EXPECT_TRUE(result.has_value()) << path;
        return result.value_or(PageResult{});
    }
};

TEST_F(VDiskStatPages, ScenarioContentIsServedOnTheSlotsNode) {
    const auto efficiency = page("127.0.1.1", "actors/vdisks/vdisk000000001_000001000");
    EXPECT_EQ(efficiency.status, 200);
    EXPECT_EQ(efficiency.body, "<html>fixed</html>");

    // No node of the scenario has the address 127.0.0.1. The JSON page finds the slot by its three
    // ids alone, so the host does not matter.
    const auto json_page = page("127.0.0.1", "vdisk/json/blobindexstat",
                                {{"node_id", "1"}, {"pdisk_id", "1"}, {"vslot_id", "1000"}});
    // Comparing parsed documents ignores spacing and key order. The empty channel 0 is expected as
    // an empty object, which keeps channels 1 and 2 at their own positions in the array.
    EXPECT_EQ(json::parse(json_page.body),
              json::parse(R"({"stat": {"tablets": [{"tablet_id": "72075186224037888",
                              "channels": [{}, {"data_size": 1536}, {"data_size": 300}]}]}})"));

    const auto stat = page("127.0.1.1", "actors/vdisks/vdisk000000001_000001000",
                           {{"type", "stat"}, {"dbname", "LogoBlobs"}});
    // The leading ">" anchors the search at the start of the cell text, so "300 B" cannot pass for
    // "0 B".
    EXPECT_NE(stat.body.find(">0 B</small>"), std::string::npos) << stat.body;
    // 1536 / 1024 = 1.5, which gives the visible text, while data-text is expected to carry the
    // plain byte count.
    EXPECT_NE(stat.body.find("<td data-text=\"1536\"><small>1.5 KiB</small></td>"), std::string::npos) << stat.body;
    EXPECT_NE(stat.body.find(">300 B</small>"), std::string::npos) << stat.body;
}

TEST_F(VDiskStatPages, WrongPlacesAndFailingVDisksAnswerErrors) {
    struct Case {
        std::string host, path;
        Params params;
        int status;
    };
    // The 404 cases have three causes: an address of no node, a VSlotId that node 1 lacks, and a
    // database other than LogoBlobs. The 400 cases have an id that is missing or not a plain
    // 32-bit number.
    const std::vector<Case> cases = {
        // The page of node 1's slot asked at node 2's address is node 2's slot, which fails.
        {"127.0.1.2", "actors/vdisks/vdisk000000001_000001000", {}, 500},
        {"127.0.1.2", "actors/vdisks/vdisk000000001_000001000", {{"type", "stat"}, {"dbname", "LogoBlobs"}}, 500},
        {"127.0.0.1", "vdisk/json/blobindexstat", {{"node_id", "2"}, {"pdisk_id", "1"}, {"vslot_id", "1000"}}, 500},
        {"127.0.0.1", "actors/vdisks/vdisk000000001_000001000", {}, 404},  // no node there
        {"127.0.1.1", "actors/vdisks/vdisk000000001_000001001", {}, 404},
        {"127.0.1.1", "actors/vdisks/vdisk000000001_000001000", {{"type", "stat"}, {"dbname", "Blocks"}}, 404},
        {"127.0.0.1", "vdisk/json/blobindexstat", {{"node_id", "1"}, {"pdisk_id", "1"}}, 400},
        // Ids past 32 bits are refused, not wrapped onto node 1's PDisk 1.
        {"127.0.0.1", "vdisk/json/blobindexstat", {{"node_id", "1"}, {"pdisk_id", "4294967297"}, {"vslot_id", "1000"}},
         400},
        {"127.0.0.1", "vdisk/json/blobindexstat", {{"node_id", "1"}, {"pdisk_id", "+1"}, {"vslot_id", "1000"}}, 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page(c.host, c.path, c.params).status, c.status) << c.host << " " << c.path;
    }
    // Unpadded ids are too short for the fixed-width form, so the path is not a VDisk page at all
    // and the result is absent, not a 404.
    EXPECT_FALSE(vdisk_stat_page(shared, "127.0.1.1", "actors/vdisks/vdisk1_1000", {}).has_value());
    EXPECT_FALSE(vdisk_stat_page(shared, "127.0.1.1", "viewer/json/sysinfo", {}).has_value());
}

TEST(VDiskPageRender, SizeTextIsExactForRoundedSizes) {
    // The cases sit on unit boundaries and on exact fractions: 1023 is the last size shown in
    // bytes, 13107200 / 1048576 = 12.5, and 2^27 is an eighth of a GiB, hence 9.125.
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "0 B"},          {1023, "1023 B"},       {1024, "1 KiB"},
        {1536, "1.5 KiB"},   {13107200, "12.5 MiB"}, {(9ull << 30) + (1ull << 27), "9.125 GiB"},
        {1ull << 50, "1 PiB"}, {3ull << 50, "3 PiB"},
    };
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(size_text(size), text);
    }
}

TEST(VDiskPageRender, GeneratedTabletsFollowTheAllocatedSize) {
    VDiskSource source{.node_id = 1, .pdisk_id = 1, .vslot_id = 1000, .group_id = 0x80000001,
                       .allocated_size = 10ull << 30, .tablet_ids = {}, .content = {}};
    // Default content fixes no tablets, so vdisk_tablets has to generate them, and these 20
    // consecutive ids are what it is given to work with.
    for (uint64_t id = 72075186224037888ull; id < 72075186224037888ull + 20; ++id) source.tablet_ids.push_back(id);
    const auto tablets = vdisk_tablets(source);
    ASSERT_FALSE(tablets.empty());
    EXPECT_EQ(vdisk_tablets(source), tablets);  // the same pages every time

    // About 80 % of the allocated bytes, within the per-VDisk jitter.
    double total = 0;
    for (const auto& tablet : tablets)
        for (uint64_t size : tablet.channel_sizes) total += static_cast<double>(size);
    // With 10 GiB allocated the bounds are 6.8 GiB and 8.8 GiB, which is the 80 % share times 0.85
    // and 1.1.
    EXPECT_GT(total, 0.8 * 0.85 * static_cast<double>(source.allocated_size));
    EXPECT_LT(total, 0.8 * 1.1 * static_cast<double>(source.allocated_size));

    // Another VDisk of the group holds the same channels.
    VDiskSource other = source;
    // Only the node differs, as for a second VDisk of the same group. Sizes may vary between the
    // two, so just the tablet ids and the channel counts are compared.
    other.node_id = 2;
    const auto other_tablets = vdisk_tablets(other);
    // Must stop the test on a mismatch, because the loop indexes both vectors with the same i.
    ASSERT_EQ(other_tablets.size(), tablets.size());
    for (size_t i = 0; i < tablets.size(); ++i) {
        EXPECT_EQ(other_tablets[i].tablet_id, tablets[i].tablet_id);
        EXPECT_EQ(other_tablets[i].channel_sizes.size(), tablets[i].channel_sizes.size());
    }
}

TEST(VDiskPageRender, GeneratedHugeHeapFillsWholeChunks) {
    const VDiskSource source{.node_id = 3, .pdisk_id = 2, .vslot_id = 1001, .group_id = 7,
                             .allocated_size = 5ull << 30, .tablet_ids = {}, .content = {}};
    const std::string page = efficiency_page_html(source);
    // Used slots per class, then the free slots of its chunks: together
    // they make whole chunks.
    std::map<uint64_t, std::pair<uint64_t, uint64_t>> used;  // slot size -> (per chunk, used)
    // Matches rows of exactly three numeric cells: slot size, slots per chunk and used slots. The
    // state rows have " / " in their first cell and so are not picked up here.
    const std::regex usage_row("<tr><td>(\\d+)</td><td>(\\d+)</td><td>(\\d+)</td></tr>");
    for (std::sregex_iterator it(page.begin(), page.end(), usage_row), end; it != end; ++it)
        used[std::stoull((*it)[1])] = {std::stoull((*it)[2]), std::stoull((*it)[3])};
    // The page should show two slot sizes. Stopping here also avoids checking state rows against
    // an incomplete map, where at() would throw.
    ASSERT_EQ(used.size(), 2u);
    const std::regex state_row("<tr><td>(\\d+) / (\\d+)</td><td>([^<]*)</td></tr>");
    // Each bracket holds two numbers, and only the second, the free slots of that chunk, is
    // captured.
    const std::regex free_slots("\\[\\d+ (\\d+)\\]");
    size_t classes = 0;
    // A default-constructed iterator marks the end of any sequence, so the same `end` also serves
    // the inner loop over the chunk list.
    for (std::sregex_iterator it(page.begin(), page.end(), state_row), end; it != end; ++it, ++classes) {
        const uint64_t slot_size = std::stoull((*it)[1]), per_chunk = std::stoull((*it)[2]);
        uint64_t slots = used.at(slot_size).second;
        const std::string chunks = (*it)[3];
        for (std::sregex_iterator f(chunks.begin(), chunks.end(), free_slots); f != end; ++f)
            slots += std::stoull((*f)[1]);
        EXPECT_EQ(per_chunk, used.at(slot_size).first);
        // For example, 23 used slots at 10 per chunk need 7 free ones to make 30, three whole
        // chunks.
        EXPECT_EQ(slots % per_chunk, 0u) << slot_size;
        // Requires at least one free slot, so a chunk list that the regex fails to read cannot
        // pass unnoticed when the used slots alone are a multiple.
        EXPECT_GT(slots, used.at(slot_size).second);
    }
    EXPECT_EQ(classes, 2u);
    // 134217728 bytes is 2^27, or 128 MiB.
    EXPECT_NE(page.find("<tr><td>ChunkSize</td><td>134217728</td></tr>"), std::string::npos);
}

TEST(VDiskContentScenario, KeysRoundTripAndBadValuesFail) {
    const ClusterState state = load_scenario_text(kStatPagesScenario);
    // Loading the dumped text proves that the writer and the reader agree on the VDisk keys,
    // without fixing the exact form of the dump.
    const ClusterState again = load_scenario_text(dump_scenario_text(state));
    EXPECT_EQ(again.nodes.at(1).vdisk_content, state.nodes.at(1).vdisk_content);
    EXPECT_EQ(again.nodes.at(2).vdisk_content.at({1, 1000}).pages_fail, true);

    // In turn: a number where a boolean belongs, a tablet without its id, an id that is not a
    // number, a number where page text belongs, and a negative channel size.
    for (const std::string bad : {R"({"pages_fail": 1})", R"({"tablets": [{"Channels": [1]}]})",
                                  R"({"tablets": [{"TabletId": "x"}]})", R"({"stat_page": 5})",
                                  R"({"tablets": [{"TabletId": "1", "Channels": [-1]}]})"}) {
        // Parsed anew for each value, so that one bad entry cannot hide behind the one before it.
        json doc = json::parse(kStatPagesScenario);
        // Replaces the whole entry of slot 1:1000, leaving the bad value as its only content.
        doc["nodes"]["1"]["vdisks"]["1:1000"] = json::parse(bad);
        EXPECT_THROW(load_scenario_text(doc.dump()), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace sim
