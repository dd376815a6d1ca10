/*
 * Drives check_working_disks with canned node reports, so no real node is asked. Each test fills a
 * FakeNodes with one JSON answer per host, passes its fetcher in and checks the verdict, mostly
 * together with the problem text. A host left out of the answers acts as an unreachable node,
 * which is how the unavail_as_offline flag gets exercised. The fake also logs the hosts in call
 * order, so the number and order of questions can be pinned.
 */
#include "lib/change/working_disks.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantel {
namespace {

using nlohmann::json;

json pdisk_entry(std::uint32_t node, std::uint32_t pdisk, const std::string& state) {
    return {{"NodeId", node}, {"PDiskId", pdisk}, {"State", state}};
}

// Answers per host; a host without an answer fails like an unreachable node.
struct FakeNodes {
    std::map<std::string, json> answers;
    std::vector<std::string> asked;

    // The closure keeps a pointer to this FakeNodes, so the object must outlive the fetcher.
    PDiskInfoFetcher fetcher() {
        return [this](const std::string& host) {
            // Logged before the lookup, so a question that fails is counted as well.
            asked.push_back(host);
            const auto it = answers.find(host);
            if (it == answers.end()) {
                throw std::runtime_error("connection refused");
            }
            return it->second;
        };
    }
};

const WorkingDiskCandidate disk_1_1000{{1, 1000}, "node-1", "/dev/a"};
const WorkingDiskCandidate disk_1_1001{{1, 1001}, "node-1", "/dev/b"};
const WorkingDiskCandidate disk_2_1000{{2, 1000}, "node-2", "/dev/a"};

TEST(WorkingDisksTest, FailedDisksPassAndEveryOtherStateCountsAsWorking) {
    struct Case {
        std::string state;
        bool passes;
    };
    // Just the two error states pass. Missing, Timeout and Unknown must block too, as none of them
    // shows that the disk has failed.
    for (const Case& c : {Case{"DeviceIoError", true}, Case{"InitialFormatReadError", true}, Case{"Normal", false},
                          Case{"Missing", false}, Case{"Timeout", false}, Case{"NodeDisconnected", false},
                          Case{"Unknown", false}, Case{"ErrorSoon", false}}) {
        FakeNodes nodes;
        // The inner braces give a one-element array: nlohmann reads a braced list as an object
        // only when each element is a pair starting with a string.
        nodes.answers["node-2"] = {{"PDiskStateInfo", {pdisk_entry(2, 1000, c.state)}}};
        const WorkingDiskCheck check = check_working_disks({disk_2_1000}, false, nodes.fetcher());
        EXPECT_EQ(check.passed, c.passes) << c.state;
        EXPECT_EQ(check.error_text, c.passes ? "" : "PDisk 2:1000 (node-2:/dev/a) is reported as working one\n")
            << c.state;
    }
}

TEST(WorkingDisksTest, AsksEachDiskItsOwnNodeInAscendingOrder) {
    FakeNodes nodes;
    nodes.answers["node-1"] = {
        {"PDiskStateInfo", {pdisk_entry(1, 1000, "DeviceIoError"), pdisk_entry(1, 1001, "DeviceIoError")}}};
    nodes.answers["node-2"] = {{"PDiskStateInfo", {pdisk_entry(2, 1000, "DeviceIoError")}}};
    // Handed over as 2:1000, 1:1001, 1:1000, so the host order expected below can only come from
    // sorting inside the check.
    const WorkingDiskCheck check = check_working_disks({disk_2_1000, disk_1_1001, disk_1_1000}, false, nodes.fetcher());
    EXPECT_TRUE(check.passed) << check.error_text;
    // Two disks of one node still cost two questions.
    EXPECT_EQ(nodes.asked, (std::vector<std::string>{"node-1", "node-1", "node-2"}));
}

TEST(WorkingDisksTest, OnlyEntriesOfTheSameDiskWithAStateCountAndTheLastDecides) {
    FakeNodes nodes;
    // For 1:1000 the second entry has another node, the third another disk and the fourth no
    // State. That leaves DeviceIoError, Normal, DeviceIoError, and the last one wins.
    nodes.answers["node-1"] = {{"PDiskStateInfo",
                                {pdisk_entry(1, 1000, "DeviceIoError"), pdisk_entry(2, 1000, "Normal"),
                                 pdisk_entry(1, 1001, "Normal"), json{{"NodeId", 1}, {"PDiskId", 1000}},
                                 pdisk_entry(1, 1000, "Normal"), pdisk_entry(1, 1000, "DeviceIoError")}}};
    EXPECT_TRUE(check_working_disks({disk_1_1000}, false, nodes.fetcher()).passed);

    // One more Normal at the end flips the verdict, although two error entries for the disk are
    // still in the list.
    nodes.answers["node-1"]["PDiskStateInfo"].push_back(pdisk_entry(1, 1000, "Normal"));
    EXPECT_FALSE(check_working_disks({disk_1_1000}, false, nodes.fetcher()).passed);
}

TEST(WorkingDisksTest, AccumulatesEveryProblemInOrder) {
    FakeNodes nodes;                           // node-1 unreachable
    nodes.answers["node-2"] = json::object();  // no list: the disk is not reported
    const WorkingDiskCandidate disk_3_1{{3, 1}, "node-3", ""};
    nodes.answers["node-3"] = {{"PDiskStateInfo", {pdisk_entry(3, 1, "Normal")}}};

    // The failed question to node-1 must not stop the check: the two disks after it still get
    // their lines, sorted by id.
    const WorkingDiskCheck check = check_working_disks({disk_3_1, disk_2_1000, disk_1_1000}, false, nodes.fetcher());
    EXPECT_FALSE(check.passed);
    EXPECT_EQ(check.error_text,
              "Can't determine PDisk 1:1000 (node-1:/dev/a) status: connection refused\n"
              "PDisk 2:1000 (node-2:/dev/a) is not found in node JSON monitoring\n"
              "PDisk 3:1 (node-3:) is reported as working one\n");
}

TEST(WorkingDisksTest, UnreachableNodeCountsAsOfflineOnlyWhenAsked) {
    FakeNodes nodes;
    const WorkingDiskCheck strict = check_working_disks({disk_1_1000}, false, nodes.fetcher());
    EXPECT_FALSE(strict.passed);
    EXPECT_EQ(strict.error_text, "Can't determine PDisk 1:1000 (node-1:/dev/a) status: connection refused\n");

    const WorkingDiskCheck offline = check_working_disks({disk_1_1000}, true, nodes.fetcher());
    EXPECT_TRUE(offline.passed);
    EXPECT_EQ(offline.error_text, "");
}

TEST(WorkingDisksTest, AnUnreadableAnswerIsAFailedQuestion) {
    FakeNodes nodes;
    // State is a number here, so the node answers but the entry cannot be read as text.
    nodes.answers["node-1"] = {{"PDiskStateInfo", {json{{"NodeId", 1}, {"PDiskId", 1000}, {"State", 7}}}}};
    const WorkingDiskCheck check = check_working_disks({disk_1_1000}, false, nodes.fetcher());
    EXPECT_FALSE(check.passed);
    // The rest of the line is the JSON library's own message, so just the prefix is compared.
    EXPECT_TRUE(check.error_text.starts_with("Can't determine PDisk 1:1000 (node-1:/dev/a) status: "))
        << check.error_text;
    EXPECT_TRUE(check_working_disks({disk_1_1000}, true, nodes.fetcher()).passed);
}

}  // namespace
}  // namespace vantel
