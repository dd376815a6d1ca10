// DefineStoragePool: new pools, generations and growth by real groups.
#include <gtest/gtest.h>

#include <set>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// Sends definestoragepool commands through the fixture's run() and compares the response with what
// is left in f.state. Growth tests go through grow(), which copies the stored pool and raises its
// group count, while the tests for a new pool and for mirror-3-dc build their own requests. SetUp
// leaves ten nodes, with an SSD disk 1000 and a ROT disk 1001 on each, and one pool without groups
// at generation 1. Refused requests must leave no groups, slots or pools behind.
struct PoolsTest : ::testing::Test {
    Fixture f;
    void SetUp() override {
        f.add_racks(10);
        // ROT disks in every rack, which an SSD pool must not use.
        for (uint32_t node = 1; node <= 10; ++node) f.add_pdisk(node, 1001, 8, NSorvanBlobStorage::ROT);
        f.add_pool("pool", "block-4-2");
    }
    // The group count in the command is a total, not an increment, so the pool's present count is
    // added first: grow(2) on an empty pool asks for 2. The generation must match the stored one,
    // which a successful call raises by one, so a second growth has to pass 2.
    TConfigResponse grow(uint32_t groups, uint64_t generation = 1) {
        TConfigRequest r;
        // A copy, so the changes below reach the state through the command and not directly.
        auto pool = f.state.pools[0];
        pool.set_numgroups(pool.numgroups() + groups);
        pool.set_itemconfiggeneration(generation);
        *add(r).mutable_definestoragepool() = pool;
        // The query comes second, so status(1) shows the configuration with the new groups already
        // in it.
        add_query(r);
        return f.run(r);
    }
};

TEST_F(PoolsTest, GrowingCreatesGroupsOnMatchingDisks) {
    // Two groups of eight make 16 slots on ten SSD disks. As a group may use a disk once, six
    // disks end up with two slots and four with one.
    const auto response = grow(2);
    ASSERT_TRUE(response.success()) << response.errordescription();
    ASSERT_EQ(response.status(0).groupid_size(), 2);
    EXPECT_EQ(response.status(0).groupid(0), kFirstGroup);
    EXPECT_EQ(response.status(1).baseconfig().group_size(), 2);
    EXPECT_EQ(f.state.pools[0].numgroups(), 2u);
    EXPECT_EQ(f.state.pools[0].itemconfiggeneration(), 2u);

    std::map<PDiskKey, int> per_pdisk;
    for (uint32_t id : response.status(0).groupid()) {
        const auto* group = f.group(id);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->erasurespecies(), "block-4-2");
        EXPECT_EQ(group->storagepoolid(), 1u);
        ASSERT_EQ(group->vslotid_size(), 8);
        std::set<uint32_t> nodes;
        for (const auto& slot_id : group->vslotid()) {
            // The PDisk id is enough to tell the type here, since SetUp gave the ROT disks 1001.
            EXPECT_EQ(slot_id.pdiskid(), 1000u) << "ROT disk used";
            nodes.insert(slot_id.nodeid());
            ++per_pdisk[{slot_id.nodeid(), slot_id.pdiskid()}];
        }
        // There is one node to a rack, so eight different nodes mean eight different fail domains.
        EXPECT_EQ(nodes.size(), 8u) << "fail domains shared";
        EXPECT_EQ(group->operatingstatus(), NSorvanBlobStorage::TGroupStatus::FULL);
    }
    // The second group takes the two disks the first one left empty.
    EXPECT_EQ(per_pdisk.size(), 10u);
    // The inner parentheses keep the comma of the braced key from splitting the macro's arguments.
    EXPECT_EQ(per_pdisk[(PDiskKey{9, 1000})], 1);
    EXPECT_EQ(per_pdisk[(PDiskKey{10, 1000})], 1);
}

TEST_F(PoolsTest, StaleGenerationIsRefused) {
    // The stored generation is 1. A number ahead of it is refused as well, not just an older one.
    const auto response = grow(1, 7);
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.status(0).failreason(), Status::kItemConfigGenerationMismatch);
    EXPECT_EQ(f.state.base.group_size(), 0);
    EXPECT_EQ(f.state.pools[0].itemconfiggeneration(), 1u);
}

TEST_F(PoolsTest, NotEnoughFailDomains) {
    // PDisks are addressed by position here. SetUp adds the SSD disks before the ROT ones, so
    // positions 0 to 2 are the SSD disks of nodes 1 to 3.
    for (uint32_t node = 1; node <= 3; ++node)
        f.state.base.mutable_pdisk(int(node - 1))->set_drivestatus(NSorvanBlobStorage::INACTIVE);
    const auto response = grow(1);
    EXPECT_FALSE(response.success());
    EXPECT_NE(response.errordescription().find("Error# failed to allocate group: no group options"),
              std::string::npos);
    // Says why: eight fail domains are needed, seven SSD disks are usable.
    EXPECT_NE(response.errordescription().find("a group needs 1 fail realm(s) of 8 fail domain(s) with 1 PDisk(s) "
                                               "each that can take a slot; the pool has 7 such PDisk(s)"),
              std::string::npos)
        << response.errordescription();
    EXPECT_EQ(f.state.base.vslot_size(), 0);
}

TEST_F(PoolsTest, GrowthStopsAtSlotLimits) {
    // With one slot to a disk, the first group takes eight of the ten SSD disks, and the two left
    // cannot hold another group.
    for (auto& p : *f.state.base.mutable_pdisk()) p.set_expectedslotcount(1);
    EXPECT_TRUE(grow(1).success());
    // Generation 2 is the right one after the first growth, so the refusal comes from the lack of
    // room and not from a mismatch.
    EXPECT_FALSE(grow(1, 2).success());
    EXPECT_EQ(f.state.base.group_size(), 1);
}

TEST_F(PoolsTest, NewPoolGetsAnIdAndNames) {
    TConfigRequest r;
    // This reference points into r, so the later edits to it change the request that is sent
    // again. No generation or group count is set, and the new pool is stored at generation 1.
    auto& pool = *add(r).mutable_definestoragepool();
    pool.set_boxid(1);
    pool.set_name("virtual");
    pool.set_erasurespecies("none");
    pool.set_vdiskkind("Default");
    const auto response = f.run(r);
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(response.status(0).assignedstoragepoolid(), 2u);
    ASSERT_EQ(f.state.pools.size(), 2u);
    EXPECT_EQ(f.state.pools[1].storagepoolid(), 2u);
    EXPECT_EQ(f.state.pools[1].itemconfiggeneration(), 1u);

    // The same name again, and a box nobody has.
    const auto again = f.run(r);
    EXPECT_FALSE(again.success());
    pool.set_boxid(9);
    // The name changes along with the box, so that the name already taken cannot be what causes
    // the refusal.
    pool.set_name("elsewhere");
    EXPECT_FALSE(f.run(r).success());
    EXPECT_EQ(f.state.pools.size(), 2u);
}

TEST_F(PoolsTest, MirrorThreeDcSpreadsOverDataCentres) {
    Fixture g;
    // The third argument is the first node number, taken from the nodes added so far: 1, 4 and 7.
    for (const char* dc : {"a", "b", "c"}) g.add_racks(3, dc, uint32_t(g.state.base.node_size()) + 1);
    g.add_pool("pool", "mirror-3-dc");
    TConfigRequest r;
    auto pool = g.state.pools[0];
    pool.set_numgroups(1);
    *add(r).mutable_definestoragepool() = pool;
    ASSERT_TRUE(g.run(r).success());
    // Three realms of three domains give nine slots, one on every node. Node 6, for example, gives
    // (6 - 1) / 3 = 1, the realm of "b".
    for (uint32_t realm = 0; realm < 3; ++realm)
        for (uint32_t domain = 0; domain < 3; ++domain) {
            const auto* slot = g.member(kFirstGroup, realm, domain);
            ASSERT_NE(slot, nullptr);
            // Nodes 1-3 are in "a", 4-6 in "b", 7-9 in "c".
            EXPECT_EQ((slot->vslotid().nodeid() - 1) / 3, realm);
        }
}

}  // namespace
}  // namespace sim::ctl::testing
