/*
 * Checks ids, printed forms, links, order, dangling references and endpoint fetching on layouts
 * built from one small text-format snapshot. make_snapshot parses the base text and adds the
 * storage pool, and each layout test builds its own layout from the result. The endpoint fixture
 * swaps the HTTP handler for one that records the requested node ids and answers for exactly
 * those, so its test can check both the stored endpoints and which requests were made.
 */
#include "lib/bs_layout/blob_storage_layout.h"

#include <google/protobuf/text_format.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <map>
#include <unordered_set>

#include "lib/commands/errors.h"
#include "lib/common/access_test_support.h"

namespace vantel::bs_layout {
namespace {

using nlohmann::json;

// Two storage nodes and one without disks. Group 2147483648 (pool 1.7)
// lists its slots in the reverse of the snapshot's order; its slot on node 1
// has moved and keeps two donors on node 2. Group 0 is static.
constexpr const char* kBaseConfig = R"pb(
    Node { NodeId: 1 HostKey { Fqdn: "host-1" } }
    Node { NodeId: 2 HostKey { Fqdn: "host-2" } }
    Node { NodeId: 3 HostKey { Fqdn: "host-3" } }
    PDisk { NodeId: 1 PDiskId: 1000 Path: "/dev/disk/a" }
    PDisk { NodeId: 2 PDiskId: 1000 Path: "/dev/disk/a" }
    PDisk { NodeId: 2 PDiskId: 1001 }
    VSlot { VSlotId { NodeId: 1 PDiskId: 1000 VSlotId: 1 } GroupId: 0 GroupGeneration: 1 VDiskKind: "Default"
            Status: "READY" }
    VSlot {
        VSlotId { NodeId: 1 PDiskId: 1000 VSlotId: 1000 } GroupId: 2147483648 GroupGeneration: 3
        FailRealmIdx: 0 FailDomainIdx: 1 VDiskIdx: 0 VDiskKind: "Default" Status: "REPLICATING"
        Donors {
            VDiskId { GroupID: 2147483648 GroupGeneration: 2 Ring: 0 Domain: 1 VDisk: 0 }
            VSlotId { NodeId: 2 PDiskId: 1000 VSlotId: 1001 }
            VDiskMetrics { AllocatedSize: 500 }
        }
        Donors {
            VDiskId { GroupID: 2147483648 GroupGeneration: 1 Ring: 0 Domain: 1 VDisk: 0 }
            VSlotId { NodeId: 2 PDiskId: 1001 VSlotId: 1002 }
        }
    }
    VSlot { VSlotId { NodeId: 2 PDiskId: 1000 VSlotId: 1000 } GroupId: 2147483648 GroupGeneration: 3 }
    Group { GroupId: 0 GroupGeneration: 1 ErasureSpecies: "none" VSlotId { NodeId: 1 PDiskId: 1000 VSlotId: 1 } }
    Group {
        GroupId: 2147483648 GroupGeneration: 3 ErasureSpecies: "mirror-3" BoxId: 1 StoragePoolId: 7
        VSlotId { NodeId: 2 PDiskId: 1000 VSlotId: 1000 }
        VSlotId { NodeId: 1 PDiskId: 1000 VSlotId: 1000 }
    }
)pb";

Snapshot make_snapshot(const std::string& base_text = kBaseConfig) {
    Snapshot snapshot;
    // EXPECT_TRUE is used because ASSERT_TRUE works only in functions returning void. A parse
    // failure is therefore recorded while the test runs on.
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(base_text, &snapshot.BaseConfig));
    auto& pool = snapshot.StoragePools.emplace_back();
    pool.set_boxid(1);
    pool.set_storagepoolid(7);
    pool.set_name("main");
    return snapshot;
}

VSlotId slot(std::uint32_t node, std::uint32_t pdisk, std::uint32_t vslot) {
    return VSlotId(PDiskId(NodeId(node), pdisk), vslot);
}

// The reference is to an object the layout owns, so it must not outlive the layout.
const VSlot& vslot_of(const BlobStorageLayout& layout, const VSlotId& id) { return *layout.vslots.at(id); }

TEST(LayoutIds, EqualityHashAndText) {
    EXPECT_EQ(PDiskId(NodeId(1), 2), PDiskId(NodeId(1), 2));
    EXPECT_EQ(PDiskId(NodeId(1), 2).hash(), PDiskId(NodeId(1), 2).hash());
    // The same two numbers with their roles swapped make a different id.
    EXPECT_NE(PDiskId(NodeId(1), 2), PDiskId(NodeId(2), 1));
    // Same number, different classes: never equal, through the base either way.
    const IdBase& node = NodeId(5);
    // Binding a temporary to a const reference keeps it alive until the end of the scope, so both
    // references can be used below.
    const IdBase& group = GroupId(5);
    EXPECT_FALSE(node == group);
    EXPECT_FALSE(group == node);
    EXPECT_TRUE(node == NodeId(5));

    EXPECT_EQ(NodeId(5).text(), "5");
    EXPECT_EQ(PDiskId(NodeId(1), 1000).text(), "1:1000");
    EXPECT_EQ(slot(1, 1000, 3).text(), "1:1000:3");
    EXPECT_EQ(GroupId(2147483648u).text(), "2147483648");
    EXPECT_EQ(StoragePoolId(1, 7).text(), "1.7");

    NSorvanBlobStorage::TVSlotId proto;
    proto.set_nodeid(1);
    proto.set_pdiskid(1000);
    proto.set_vslotid(3);
    EXPECT_EQ(VSlotId::from_proto(proto), slot(1, 1000, 3));
    EXPECT_EQ(slot(1, 1000, 3).pdisk_id(), PDiskId(NodeId(1), 1000));

    // The repeated 1.7 collapses into one entry, while 7.1 stays separate, which leaves two.
    std::unordered_set<StoragePoolId, IdHash> pools{StoragePoolId(1, 7), StoragePoolId(1, 7), StoragePoolId(7, 1)};
    EXPECT_EQ(pools.size(), 2u);
}

TEST(BlobStorageLayout, EntityTextForms) {
    BlobStorageLayout layout(make_snapshot());
    // In a VDiskId the group is printed in hex and the rest in decimal: group 2147483648 is
    // 80000000, followed by generation, fail realm, fail domain and VDisk index. Fields without a
    // value drop out together with their name, as Path does for PDisk 2:1001.
    const std::vector<std::pair<const EntityBase*, std::string>> cases = {
        {layout.nodes.at(NodeId(1)).get(), "{NodeId# 1}"},
        {layout.pdisks.at(PDiskId(NodeId(1), 1000)).get(), "{PDiskId# 1:1000 Path# /dev/disk/a}"},
        {layout.pdisks.at(PDiskId(NodeId(2), 1001)).get(), "{PDiskId# 2:1001}"},
        {&vslot_of(layout, slot(1, 1000, 1000)),
         "{VSlotId# 1:1000:1000 VDiskId# [80000000:3:0:1:0] Kind# Default Status# REPLICATING DonorCount# 2}"},
        // A donor keeps the VDisk id of its own record, and has no kind or status.
        {&vslot_of(layout, slot(2, 1000, 1001)), "{VSlotId# 2:1000:1001 VDiskId# [80000000:2:0:1:0] DonorCount# itself}"},
        {&vslot_of(layout, slot(2, 1000, 1000)), "{VSlotId# 2:1000:1000 VDiskId# [80000000:3:0:0:0] DonorCount# 0}"},
        {layout.groups.at(GroupId(2147483648u)).get(),
         "{GroupId# 2147483648:3 Erasure# mirror-3 VSlots# [2:1000:1000 1:1000:1000] StoragePoolId# 1.7 Name# main}"},
        {layout.groups.at(GroupId(0)).get(),
         "{GroupId# 0:1 Erasure# none VSlots# [1:1000:1] StoragePoolId# 0.0 Name# static}"},
        {layout.storage_pools.at(StoragePoolId(1, 7)).get(), "{StoragePoolId# 1.7 Name# main}"},
    };
    for (const auto& [entity, text] : cases) {
        EXPECT_EQ(entity->text(), text);
    }

    // The endpoint was empty in the table above and so was not printed; once set, it appears after
    // the node id.
    layout.nodes.at(NodeId(1))->node_mon_endpoint = "host-1:8765";
    EXPECT_EQ(layout.nodes.at(NodeId(1))->text(), "{NodeId# 1 Mon# host-1:8765}");
}

TEST(BlobStorageLayout, LinksAndOrder) {
    const BlobStorageLayout layout(make_snapshot());

    std::vector<std::string> vslot_order;
    for (const auto& [id, vslot] : layout.vslots) {
        vslot_order.push_back(id.text());
    }
    // Three regular slots in record order, then the two donors in the order their acceptor lists
    // them.
    EXPECT_EQ(vslot_order, (std::vector<std::string>{"1:1000:1", "1:1000:1000", "2:1000:1000", "2:1000:1001",
                                                      "2:1001:1002"}));

    const VSlot& acceptor = vslot_of(layout, slot(1, 1000, 1000));
    const VSlot& donor = vslot_of(layout, slot(2, 1000, 1001));
    const VSlot& old_donor = vslot_of(layout, slot(2, 1001, 1002));
    EXPECT_EQ(acceptor.status, NSorvanBlobStorage::REPLICATING);
    // The sets hold non-const pointers while the layout here is const. The casts only make the
    // types match; nothing is written through them.
    EXPECT_EQ(acceptor.donors, (std::unordered_set<VSlot*>{const_cast<VSlot*>(&donor), const_cast<VSlot*>(&old_donor)}));
    EXPECT_EQ(donor.acceptor, &acceptor);
    EXPECT_FALSE(donor.status.has_value());
    // The metrics come from the donor's own entry inside the acceptor's record.
    EXPECT_EQ(donor.base.vdiskmetrics().allocatedsize(), 500u);
    EXPECT_EQ(donor.group, nullptr);  // groups list only their current slots
    // A donor still occupies its PDisk, so it is registered there like a regular slot.
    EXPECT_TRUE(donor.pdisk->vslots_of_pdisk.contains(const_cast<VSlot*>(&donor)));
    EXPECT_FALSE(vslot_of(layout, slot(2, 1000, 1000)).status.has_value());  // no status text

    const Group& group = *layout.groups.at(GroupId(2147483648u));
    EXPECT_EQ(acceptor.group, &group);
    ASSERT_EQ(group.vslots_of_group.size(), 2u);
    // The slot on node 2 comes first because the group's record lists it first, although its VSlot
    // record comes later in the snapshot.
    EXPECT_EQ(group.vslots_of_group[0]->id(), slot(2, 1000, 1000));
    ASSERT_NE(group.storage_pool, nullptr);
    EXPECT_TRUE(group.storage_pool->groups.contains(const_cast<Group*>(&group)));
    // Group 0 names no box or pool, so both numbers read as 0 and the constructor skips the pool
    // lookup.
    EXPECT_EQ(layout.groups.at(GroupId(0))->storage_pool, nullptr);

    const Node& node = *layout.nodes.at(NodeId(2));
    EXPECT_EQ(node.pdisks_of_node.size(), 2u);
    EXPECT_EQ(acceptor.pdisk->node, layout.nodes.at(NodeId(1)).get());
    EXPECT_TRUE(layout.nodes.at(NodeId(3))->pdisks_of_node.empty());
}

// Each case appends one top-level record to the valid base text, so the only dangling reference is
// the one under test.
TEST(BlobStorageLayout, DanglingReferencesAreErrors) {
    struct Case {
        std::string extra;
        std::string message;
    };
    // Each record is valid up to the reference it tests. In the donor case the acceptor sits on
    // the known PDisk 1:1000 and only the donor's PDisk is absent; in the pool case the group
    // lists no slots, so it gets as far as the pool lookup.
    const std::vector<Case> cases = {
        {"PDisk { NodeId: 9 PDiskId: 1 }", "PDisk 9:1 refers to unknown node 9"},
        {"VSlot { VSlotId { NodeId: 1 PDiskId: 5 VSlotId: 1 } }", "VSlot 1:5:1 refers to unknown PDisk 1:5"},
        {"VSlot { VSlotId { NodeId: 1 PDiskId: 1000 VSlotId: 7 } Donors { VSlotId { NodeId: 3 PDiskId: 1 VSlotId: 2 } } }",
         "Donor VSlot 3:1:2 refers to unknown PDisk 3:1"},
        {"Group { GroupId: 5 VSlotId { NodeId: 1 PDiskId: 1000 VSlotId: 9 } }",
         "Group 5 refers to unknown VSlot 1:1000:9"},
        {"Group { GroupId: 2147483650 BoxId: 1 StoragePoolId: 8 }", "Group 2147483650 refers to unknown storage pool 1.8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        try {
            BlobStorageLayout layout(make_snapshot(std::string(kBaseConfig) + c.extra));
            // Reached only when the constructor does not throw. An exception of another type
            // passes this handler and fails the test through gtest.
            ADD_FAILURE() << "no error";
        } catch (const GeneralError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Runs endpoint fetching without a network by answering each request in the on_http handler.
class LayoutEndpoints : public testing::AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        use_endpoints({"127.0.0.1"});
        // Every asked node reports its own monitoring endpoint.
        transport->on_http = [this](const HttpRequest& request) {
            const std::string url = request.url;
            // The 8 is the length of "node_id=". Everything after it is taken as the id list, so
            // the parameter has to be the last one in the URL.
            const std::string ids = url.substr(url.find("node_id=") + 8);
            asked.push_back(ids);
            json answer = json::object();
            // Ids are separated by an encoded comma, "%2C". For "1%2C2" the first separator is at
            // 1, giving id "1" and moving on to 4; no other is found, so end becomes the size 5,
            // the id is "2", and at becomes 8, which ends the loop.
            for (std::size_t at = 0; at < ids.size();) {
                const std::size_t end = std::min(ids.find("%2C", at), ids.size());
                const std::string id = ids.substr(at, end - at);
                // The address holds only a port. The expected "host-1:8765" is the entry's Host
                // followed by this text.
                json endpoint = json::object({{"Name", "http-mon"}, {"Address", ":8765"}});
                json entry = json::object({{"Host", "host-" + id}, {"Endpoints", json::array({endpoint})}});
                answer[id] = json::object({{"SystemStateInfo", json::array({entry})}});
                at = end + 3;
            }
            return answer.dump();
        };
    }

    // Nodes without an endpoint stay in the result as nullopt, so one comparison also shows which
    // nodes were left unfilled.
    std::map<std::uint32_t, std::optional<std::string>> endpoints(const BlobStorageLayout& layout) {
        std::map<std::uint32_t, std::optional<std::string>> out;
        for (const auto& [id, node] : layout.nodes) {
            out[id.value()] = node->node_mon_endpoint;
        }
        return out;
    }

    std::vector<std::string> asked;  // node_id parameter of each request
};

TEST_F(LayoutEndpoints, OnlyNodesWithoutAnEndpointAreAsked) {
    BlobStorageLayout layout(make_snapshot());
    layout.fetch_node_mon_endpoints(StorageNodes{});
    // Node 3 has no PDisk and is left out; the other two ids share one request.
    EXPECT_EQ(asked, (std::vector<std::string>{"1%2C2"}));
    EXPECT_EQ(endpoints(layout), (std::map<std::uint32_t, std::optional<std::string>>{
                                     {1, "host-1:8765"}, {2, "host-2:8765"}, {3, std::nullopt}}));

    // Nodes 1 and 2 already have endpoints, so this call asks for node 3 alone.
    layout.fetch_node_mon_endpoints();
    // By now no node lacks an endpoint, so this call sends nothing and the list below stays at two
    // entries.
    layout.fetch_node_mon_endpoints(std::vector<NodeId>{NodeId(1), NodeId(3)});
    EXPECT_EQ(asked, (std::vector<std::string>{"1%2C2", "3"}));
    EXPECT_EQ(endpoints(layout)[3], "host-3:8765");
}

}  // namespace
}  // namespace vantel::bs_layout
