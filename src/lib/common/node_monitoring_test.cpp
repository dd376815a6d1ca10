/*
 * Exercises the fetching of per-node JSON reports over HTTP, and what rests on it: merging,
 * monitoring addresses, VSlot lookup by VDisk id text and the choice of healthy groups. Two
 * fixtures put a handler into the fake transport that reads the node_id list from each URL and
 * builds the answer from fixture members, which a test fills before it calls the code. The tests
 * then check both the result and the recorded requests, since batching, order and retries show
 * only there. The lookup tests and the healthy-group tests share the base config built by
 * vdisk_base.
 */
#include "lib/common/node_monitoring.h"

#include <map>
#include <numeric>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/commands/errors.h"
#include "lib/common/access_test_support.h"
#include "lib/common/snapshot_maps.h"
#include "proto/client.pb.h"

namespace vantel {
namespace {

using nlohmann::json;
using testing::AccessTest;

// Query parameters of a recorded URL, decoded enough for ids and numbers.
std::map<std::string, std::string> query_of(const std::string& url) {
    std::map<std::string, std::string> params;
    const auto start = url.find('?');
    if (start == std::string::npos) {
        return params;
    }
    std::string query = url.substr(start + 1);
    // Only the encoded comma is decoded. The replacement holds no "%2C" itself, so each round
    // leaves one fewer and the loop ends.
    for (std::size_t pos; (pos = query.find("%2C")) != std::string::npos;) {
        query.replace(pos, 3, ",");
    }
    std::stringstream in(query);
    for (std::string pair; std::getline(in, pair, '&');) {
        const auto eq = pair.find('=');
        // A name that occurs twice keeps its last value.
        params[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return params;
}

// Keeps the order and any duplicates of the list, so that tests can check the order of asking. An
// empty list gives no ids; text that is not a number makes stoul throw.
std::vector<std::uint32_t> ids_of(const std::string& list) {
    std::vector<std::uint32_t> ids;
    std::stringstream in(list);
    for (std::string id; std::getline(in, id, ',');) {
        ids.push_back(static_cast<std::uint32_t>(std::stoul(id)));
    }
    return ids;
}

// Answers HTTP requests from report_of and silent. The handler reads both when a request comes in,
// so a test may change them after SetUp, and between two fetches.
class NodeMonitoringTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        use_endpoints({"127.0.0.1"});
        // Each requested node reports through report_of unless it is silent.
        transport->on_http = [this](const HttpRequest& request) {
            const auto params = query_of(request.url);
            json answer = json::object();
            // A request without node_id makes at() throw rather than pass as an empty list.
            for (const auto id : ids_of(params.at("node_id"))) {
                // A silent node is present in the answer with an empty object: it lacks the
                // section asked for, which is what makes it count as not answered.
                answer[std::to_string(id)] = silent.contains(id) ? json::object() : report_of(id);
            }
            return answer.dump();
        };
    }

    // The default report has one entry with only a Host. A NodeId seen in a result therefore comes
    // from the code under test.
    std::function<json(std::uint32_t)> report_of = [](std::uint32_t id) {
        return json{{"SystemStateInfo", json::array({{{"Host", "node-" + std::to_string(id)}}})}};
    };
    std::set<std::uint32_t> silent;
};

TEST_F(NodeMonitoringTest, BatchesOf128InAscendingOrder) {
    std::vector<std::uint32_t> nodes;
    // The ids go in from 300 down to 1, so ascending batches show that the fetch sorts them. The
    // loop ends when the unsigned id reaches 0, before it could wrap.
    for (std::uint32_t id = 300; id >= 1; --id) {
        nodes.push_back(id);
    }
    const auto result = fetch_json_info("sysinfo", nodes);
    ASSERT_EQ(transport->http_requests.size(), 3u);
    // 300 nodes make 128 + 128 + 44, so the batches start at 1, 1 + 128 = 129 and 129 + 128 = 257.
    std::vector<std::uint32_t> expected_start{1, 129, 257};
    std::vector<std::size_t> expected_size{128, 128, 44};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& url = transport->http_requests[i].url;
        EXPECT_EQ(url.substr(0, url.find('?')), "http://127.0.0.1:8765/viewer/json/sysinfo");
        const auto params = query_of(url);
        EXPECT_EQ(params.at("enums"), "1");
        EXPECT_EQ(params.at("merge"), "0");
        const auto ids = ids_of(params.at("node_id"));
        ASSERT_EQ(ids.size(), expected_size[i]);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            // Within a batch the ids run without gaps: the third holds 257 + 0 to 257 + 43 = 300.
            EXPECT_EQ(ids[k], expected_start[i] + k);
        }
    }
    // Parameter order on the wire: enums, merge, node_id.
    EXPECT_THAT(transport->http_requests[0].url, ::testing::HasSubstr("?enums=1&merge=0&node_id=1%2C2%2C3"));
    ASSERT_EQ(result.size(), 300u);
    EXPECT_EQ(result.at(json(7)).at("Host"), "node-7");
    // The report holds no NodeId; the fetch adds it from the key under which the node answered.
    EXPECT_EQ(result.at(json(7)).at("NodeId"), 7);
}

TEST_F(NodeMonitoringTest, SilentNodeIsAskedFiveTimesThenReportedMissing) {
    silent = {2};
    ::testing::internal::CaptureStderr();
    // The last argument goes out as the enums parameter; the calls that leave it out send 1.
    const auto result = fetch_json_info("sysinfo", std::vector<std::uint32_t>{1, 2, 3}, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: missing NodeId# 2\n");
    ASSERT_EQ(transport->http_requests.size(), 5u);
    // The first request asks for all three nodes. The four after it ask only for node 2, as nodes
    // 1 and 3 have answered: 1 + 4 = 5 tries for the silent node.
    EXPECT_EQ(query_of(transport->http_requests[0].url).at("node_id"), "1,2,3");
    EXPECT_EQ(query_of(transport->http_requests[0].url).at("enums"), "0");
    for (std::size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(query_of(transport->http_requests[i].url).at("node_id"), "2");
    }
    // A node that never answers gets no entry at all, not an empty one, and the fetch returns
    // normally with the rest.
    EXPECT_EQ(result.size(), 2u);
    EXPECT_TRUE(result.contains(json(1)));
    EXPECT_TRUE(result.contains(json(3)));
}

TEST_F(NodeMonitoringTest, MissingLineIsPrintedEvenWhenQuiet) {
    connection_params().quiet = true;
    silent = {4, 2};
    ::testing::internal::CaptureStderr();
    fetch_json_info("sysinfo", std::vector<std::uint32_t>{4, 2});
    // One line names all missing nodes in ascending order, though the ids were given as 4, 2.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: missing NodeId# 2, 4\n");
}

TEST_F(NodeMonitoringTest, NodesWithMoreTriesLeftComeFirst) {
    // Node 1 keeps failing; the other 128 arrive in the second batch.
    std::vector<std::uint32_t> nodes;
    for (std::uint32_t id = 1; id <= 129; ++id) {
        nodes.push_back(id);
    }
    silent = {1};
    ::testing::internal::CaptureStderr();
    fetch_json_info("sysinfo", nodes);
    ::testing::internal::GetCapturedStderr();
    // Node 1 is asked again after the second batch too, so the number of requests is only bounded
    // from below.
    ASSERT_GE(transport->http_requests.size(), 2u);
    const auto second = ids_of(query_of(transport->http_requests[1].url).at("node_id"));
    ASSERT_EQ(second.size(), 2u);
    // The first batch took 1 to 128, so node 1 has used up one try and node 129 none. Node 129
    // goes first although its id is larger.
    EXPECT_EQ(second, (std::vector<std::uint32_t>{129, 1}));
}

TEST_F(NodeMonitoringTest, ResultFollowsTheAnswersOrder) {
    // Replaces the handler of the fixture, so report_of and silent play no part here. The answer
    // is given as text to fix the order of its keys.
    transport->on_http = [](const HttpRequest&) {
        return std::string(R"({"10": {"SystemStateInfo": [{"Host": "a"}]}, "2": {"SystemStateInfo": [{"Host": "b"}]},
                               "7": {"SystemStateInfo": [{"Host": "c"}]}})");
    };
    const auto result = fetch_json_info("sysinfo", std::vector<std::uint32_t>{2, 7, 10});
    std::vector<json> keys;
    for (const auto& [key, entry] : result) {
        keys.push_back(key);
    }
    // The ids were asked for as 2, 7, 10, but the result keeps 10, 2, 7 as the answer lists them.
    EXPECT_EQ(keys, (std::vector<json>{10, 2, 7}));
}

// VDisk keys carry the reporting node, so their merge is shown within one
// node below.
TEST_F(NodeMonitoringTest, MergeRules) {
    // Both nodes report the same object, and the key must end up with exactly one of the two
    // entries.
    struct Case {
        const char* name;
        const char* entity;
        const char* section;
        json first;   // reported by node 1
        json second;  // reported by node 2
        json key;
        int kept;     // 1 or 2
    };
    // The larger generation wins, and on a tie the earlier entry stays. Groups have one exception:
    // on a tie, an earlier entry with empty VDiskIds gives way to a later one that lists some.
    // Generation comes before that rule: in "group earlier newer" 3 beats 2 although its VDiskIds
    // is empty, and in "group later newer" 3 wins without having the field.
    const Case cases[] = {
        {"tablet newer generation", "tabletinfo", "TabletStateInfo", {{"TabletId", "72"}, {"Generation", 1}},
         {{"TabletId", "72"}, {"Generation", 2}}, "72", 2},
        {"tablet tie", "tabletinfo", "TabletStateInfo", {{"TabletId", "72"}, {"Generation", 2}},
         {{"TabletId", "72"}, {"Generation", 2}}, "72", 1},
        {"group earlier empty vdisks", "bsgroupinfo", "BSGroupStateInfo",
         {{"GroupID", 9}, {"GroupGeneration", 2}, {"VDiskIds", json::array()}},
         {{"GroupID", 9}, {"GroupGeneration", 2}, {"VDiskIds", json::array({1})}}, 9, 2},
        {"group earlier with vdisks", "bsgroupinfo", "BSGroupStateInfo",
         {{"GroupID", 9}, {"GroupGeneration", 2}, {"VDiskIds", json::array({1})}},
         {{"GroupID", 9}, {"GroupGeneration", 2}, {"VDiskIds", json::array()}}, 9, 1},
        {"group earlier newer", "bsgroupinfo", "BSGroupStateInfo",
         {{"GroupID", 9}, {"GroupGeneration", 3}, {"VDiskIds", json::array()}},
         {{"GroupID", 9}, {"GroupGeneration", 2}, {"VDiskIds", json::array({1})}}, 9, 1},
        {"group later newer", "bsgroupinfo", "BSGroupStateInfo",
         {{"GroupID", 9}, {"GroupGeneration", 2}, {"VDiskIds", json::array({1})}},
         {{"GroupID", 9}, {"GroupGeneration", 3}}, 9, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda holds c by reference, which is enough because the fetch runs within the same
        // round of the loop.
        report_of = [&c](std::uint32_t id) {
            json entry = id == 1 ? c.first : c.second;
            // The tag records which node sent the entry. In a tie the two entries are otherwise
            // equal, so only the tag can tell them apart.
            entry["Tag"] = id;
            return json{{c.section, json::array({entry})}};
        };
        auto result = fetch_json_info(c.entity, std::vector<std::uint32_t>{1, 2});
        ASSERT_EQ(result.size(), 1u);
        // The key has the JSON type of the reported id: the text "72" for a tablet, the number 9
        // for a group.
        EXPECT_EQ(result.at(c.key).at("Tag"), c.kept);
    }
}

TEST_F(NodeMonitoringTest, VDiskGenerationsMergeWithinOneNode) {
    // Both orders are tried, so that generation 4 must win over 3 by its value and not by its
    // place in the list.
    for (const bool newer_first : {false, true}) {
        report_of = [newer_first](std::uint32_t) {
            const json older{{"PDiskId", 1}, {"VDiskSlotId", 2}, {"GroupGeneration", 3}, {"Tag", "old"}};
            const json newer{{"PDiskId", 1}, {"VDiskSlotId", 2}, {"GroupGeneration", 4}, {"Tag", "new"}};
            return json{{"VDiskStateInfo", newer_first ? json::array({newer, older}) : json::array({older, newer})}};
        };
        const auto result = fetch_json_info("vdiskinfo", std::vector<std::uint32_t>{5});
        ASSERT_EQ(result.size(), 1u);
        // The key is node, PDisk and slot. The entries name no node; the 5 comes from the node
        // that answered.
        EXPECT_EQ(result.at(json::array({5, 1, 2})).at("Tag"), "new");
    }
}

TEST_F(NodeMonitoringTest, NodeMonMapUsesHttpMonEndpoint) {
    report_of = [](std::uint32_t id) {
        json entry{{"Host", "host-" + std::to_string(id)}};
        if (id == 1) {
            // Of the two http-mon endpoints the later one is taken, and "ic" is passed over. The
            // address starts with its colon, so host and address simply join to "host-1:8766".
            entry["Endpoints"] = json::array({{{"Name", "ic"}, {"Address", ":19001"}},
                                              {{"Name", "http-mon"}, {"Address", ":8765"}},
                                              {{"Name", "http-mon"}, {"Address", ":8766"}}});
        }
        return json{{"SystemStateInfo", json::array({entry})}};
    };
    const auto map = fetch_node_mon_map(std::vector<std::uint32_t>{1, 2});
    // Node 2 reports no Endpoints and is left out of the map.
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(1), "host-1:8766");
}

TEST_F(NodeMonitoringTest, AllNodesOfTheBaseConfigByDefault) {
    transport->on_grpc = [](const GrpcRequest&) {
        NSorvanClient::TResponse response;
        response.set_status(1);
        auto* config = response.mutable_blobstorageconfigresponse();
        // The error text at the top does not stop the fetch: the base config is still read from
        // the first status, which reports success.
        config->set_errordescription("transaction rollback");
        auto* base = config->add_status();
        base->set_success(true);
        for (std::uint32_t id : {4u, 2u}) {
            base->mutable_baseconfig()->add_node()->set_nodeid(id);
        }
        config->add_status()->set_success(true);
        return response.SerializeAsString();
    };
    // With no node list given, the nodes come from the base config, 4 and 2, and are asked for in
    // ascending order.
    fetch_json_info("sysinfo");
    ASSERT_EQ(transport->http_requests.size(), 1u);
    EXPECT_EQ(query_of(transport->http_requests[0].url).at("node_id"), "2,4");
}

// Two groups with two VDisks each, spread over nodes 1 and 2. Group 8000000a has generation 3 and
// is READY throughout; group 8000000b has generation 1 and one VSlot still REPLICATING.
NSorvanBlobStorage::TBaseConfig vdisk_base() {
    NSorvanBlobStorage::TBaseConfig base;
    auto add = [&base](std::uint32_t group, std::uint32_t generation, std::uint32_t realm, std::uint32_t domain,
                       std::uint32_t slot, const char* status) {
        auto* vslot = base.add_vslot();
        // The node follows from the fail domain: domain 1 lies on node 2, so [8000000a:3:0:1:0] is
        // slot 2 of PDisk 1000 there.
        vslot->mutable_vslotid()->set_nodeid(domain + 1);
        vslot->mutable_vslotid()->set_pdiskid(1000);
        vslot->mutable_vslotid()->set_vslotid(slot);
        vslot->set_groupid(group);
        vslot->set_groupgeneration(generation);
        vslot->set_failrealmidx(realm);
        vslot->set_faildomainidx(domain);
        vslot->set_vdiskidx(0);
        vslot->set_status(status);
        return vslot;
    };
    add(0x8000000a, 3, 0, 0, 1, "READY");
    add(0x8000000a, 3, 0, 1, 2, "READY");
    add(0x8000000b, 1, 0, 0, 3, "READY");
    add(0x8000000b, 1, 0, 1, 4, "REPLICATING");
    // The groups list their VSlots a second time as node and slot pairs. These must agree with the
    // calls of add above.
    auto add_group = [&base](std::uint32_t id, std::vector<std::pair<std::uint32_t, std::uint32_t>> slots) {
        auto* group = base.add_group();
        group->set_groupid(id);
        for (auto [node, slot] : slots) {
            auto* vslot = group->add_vslotid();
            vslot->set_nodeid(node);
            vslot->set_pdiskid(1000);
            vslot->set_vslotid(slot);
        }
    };
    add_group(0x8000000a, {{1, 1}, {2, 2}});
    add_group(0x8000000b, {{1, 3}, {2, 4}});
    return base;
}

TEST(GetVSlotsByVDiskIds, BothFormsAndWhitespace) {
    const auto base = vdisk_base();
    const auto vslots = get_vslots_by_vdisk_ids(
        base, {"[8000000a:_:0:1:0]", " [8000000a:3:0:0:0]\t[8000000b:_:0:0:0] ", "[8000000a:_:0:1:0]"});
    std::vector<std::uint32_t> slots;
    for (const auto& vslot : vslots) {
        slots.push_back(vslot.vslotid().vslotid());
    }
    // The results follow the ids in the order written, across and within the arguments, and an id
    // given twice comes back twice. Spaces and tabs both separate ids.
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{2, 1, 3, 2}));
}

// An id that differs from a VSlot's only in its generation carries a hint
// with the id as it stands now and the form for any generation.
TEST(GetVSlotsByVDiskIds, UnknownTexts) {
    const auto base = vdisk_base();
    struct Case {
        std::string text;
        std::string hint;
    };
    // An id is matched as text, not by its numbers: 8000000A and 01 equal existing values and
    // still find nothing. A hint needs all parts but the generation to match, so generation 4 with
    // domain 1 gets one and generation 4 with domain 2 does not.
    const std::vector<Case> cases = {
        {"[8000000A:_:0:1:0]", ""},
        {"[8000000a:4:0:1:0]",
         "the VDisk is [8000000a:3:0:1:0] in its present generation; [8000000a:_:0:1:0] names it in any generation"},
        {"[8000000a:2:0:0:0]",
         "the VDisk is [8000000a:3:0:0:0] in its present generation; [8000000a:_:0:0:0] names it in any generation"},
        {"[8000000a:_:0:2:0]", ""},
        {"[8000000a:4:0:2:0]", ""},
        {"[8000000a:x:0:1:0]", ""},
        {"[8000000a::0:1:0]", ""},
        {"8000000a:_:0:1:0", ""},
        {"[8000000a:_:0:01:0]", ""},
        {"[0800000a:_:0:1:0]", ""},
        {"[8000000a]", ""},
        {"[]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            get_vslots_by_vdisk_ids(base, {c.text});
            // Reached only when the lookup does not throw.
            ADD_FAILURE() << "found";
        } catch (const GeneralError& error) {
            EXPECT_EQ(std::string(error.what()), "VDisk with id " + c.text + " not found");
            EXPECT_EQ(error.hint, c.hint);
        }
    }
}

TEST(GetVSlotsByVDiskIds, FirstVSlotWithTheTextStandsForIt) {
    auto base = vdisk_base();
    auto& copy = *base.add_vslot();
    copy = base.vslot(0);
    // The copy has the same VDisk id as VSlot 0 and differs only in its slot, 9, so two VSlots now
    // answer to one text.
    copy.mutable_vslotid()->set_vslotid(9);
    const auto vslots = get_vslots_by_vdisk_ids(base, {"[8000000a:_:0:0:0] [8000000a:3:0:0:0]"});
    ASSERT_EQ(vslots.size(), 2u);
    for (const auto& vslot : vslots) {
        // Both the form for any generation and the one with generation 3 lead to the first VSlot,
        // slot 1, and not to the copy.
        EXPECT_EQ(vslot.vslotid().vslotid(), base.vslot(0).vslotid().vslotid());
    }
}

// Answers for nodes from vdisk_reports and notes in queried_nodes which ids each request asked
// for, one string per batch.
class HealthyGroupsTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        use_endpoints({"127.0.0.1"});
        transport->on_http = [this](const HttpRequest& request) {
            const auto params = query_of(request.url);
            queried_nodes.push_back(params.at("node_id"));
            json answer = json::object();
            for (const auto id : ids_of(params.at("node_id"))) {
                json entries = json::array();
                for (const auto& entry : vdisk_reports) {
                    // "Node" is there for this handler only: it assigns a report to the node that
                    // is to send it.
                    if (entry.at("Node") == id) {
                        entries.push_back(entry);
                    }
                }
                // A node without reports still sends the section, as an empty list. It so counts
                // as answered and is not asked again.
                answer[std::to_string(id)] = {{"VDiskStateInfo", entries}};
            }
            return answer.dump();
        };
    }

    // The reported generation is 9 while vdisk_base has 3 and 1. Groups still pass as healthy, so
    // the generation is not part of the comparison.
    static json report(std::uint32_t node, std::uint32_t slot, std::uint32_t group, std::uint32_t domain,
                       const char* state = "OK", bool replicated = true) {
        return {{"Node", node},
                {"PDiskId", 1000},
                {"VDiskSlotId", slot},
                {"VDiskState", state},
                {"Replicated", replicated},
                {"VDiskId", {{"GroupID", group}, {"GroupGeneration", 9}, {"Ring", 0}, {"Domain", domain}, {"VDisk", 0}}}};
    }

    std::set<std::uint32_t> healthy(const std::set<std::uint32_t>& groups) {
        const auto base = vdisk_base();
        const auto map = build_vslot_map(base);
        std::vector<const TVSlot*> distinct;
        for (const auto& [id, vslot] : map) {
            // The pointers lead into map, which must stay alive and unchanged until the filter
            // returns.
            distinct.push_back(&vslot);
        }
        return filter_healthy_groups(groups, {}, base,
                                     {.distinct = distinct, .find = [&](const VSlotId& id) { return map.find(id); }});
    }

    std::vector<json> vdisk_reports;
    std::vector<std::string> queried_nodes;
};

TEST_F(HealthyGroupsTest, EveryVDiskMustBeReadyOkAndReplicatedWhereExpected) {
    vdisk_reports = {report(1, 1, 0x8000000a, 0), report(2, 2, 0x8000000a, 1)};
    EXPECT_EQ(healthy({0x8000000a, 0x8000000b}), std::set<std::uint32_t>{0x8000000a});
    // Group b has a VSlot that is not READY: its nodes are not asked for it.
    EXPECT_EQ(queried_nodes, std::vector<std::string>{"1,2"});

    struct Case {
        const char* name;
        json second;
    };
    // Each case spoils one thing in the second VDisk. Slot 7 is not where the base config puts it,
    // and domain 0 in slot 2 contradicts the domain 1 expected there.
    const Case cases[] = {
        {"not replicated", report(2, 2, 0x8000000a, 1, "OK", false)},
        {"state not OK", report(2, 2, 0x8000000a, 1, "Initial")},
        {"other slot", report(2, 7, 0x8000000a, 1)},
        {"other domain", report(2, 2, 0x8000000a, 0)},
    };
    for (const auto& c : cases) {
        // The first VDisk stays good, so a single bad one is enough to rule out the group.
        vdisk_reports = {report(1, 1, 0x8000000a, 0), c.second};
        EXPECT_TRUE(healthy({0x8000000a}).empty()) << c.name;
    }
}

// Nodes that hold many VDisks each are asked in smaller batches, so that no
// one answer runs to hundreds of megabytes; small ones 128 at a time. Each
// node is still asked once, in ascending order.
TEST_F(HealthyGroupsTest, NodesWithManyVDisksAreAskedInSmallerBatches) {
    struct Case {
        std::size_t slots_per_node;
        std::vector<std::size_t> batch_sizes;
    };
    // The 200 nodes split as 128 + 72, as 33 * 6 + 2, and at a million VDisks a node as 200
    // batches of one: a batch never shrinks below one node.
    const Case cases[] = {
        {10, {128, 72}},
        // About 3.8 MB a node: 6 make an answer of about 23 MB.
        {10'000, [] {
             std::vector<std::size_t> sizes(33, 6);
             sizes.push_back(2);
             return sizes;
         }()},
        {1'000'000, std::vector<std::size_t>(200, 1)},
    };
    std::vector<std::uint32_t> nodes(200);
    std::iota(nodes.begin(), nodes.end(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots_per_node) + " VDisks a node");
        // The record grows over all requests, so it is emptied before each case.
        queried_nodes.clear();
        // The second argument is the total over all nodes, 10 * 200 = 2,000 in the first case. No
        // reports are set here, so the batch size follows from this number and not from the
        // answers.
        fetch_vdisk_info_digest(nodes, c.slots_per_node * nodes.size());
        std::vector<std::size_t> sizes;
        std::vector<std::uint32_t> asked;
        for (const auto& batch : queried_nodes) {
            const auto ids = ids_of(batch);
            sizes.push_back(ids.size());
            asked.insert(asked.end(), ids.begin(), ids.end());
        }
        EXPECT_EQ(sizes, c.batch_sizes);
        // The batches joined together equal the node list, which shows that no node is skipped,
        // repeated or out of order.
        EXPECT_EQ(asked, nodes);
    }
}

TEST_F(HealthyGroupsTest, NoQueryWithoutCandidates) {
    // Group 8000000b drops out through its REPLICATING VSlot in the base config alone, and an
    // empty set has nothing to ask about.
    EXPECT_TRUE(healthy({0x8000000b}).empty());
    EXPECT_TRUE(healthy({}).empty());
    EXPECT_TRUE(queried_nodes.empty());
}

}  // namespace
}  // namespace vantel
