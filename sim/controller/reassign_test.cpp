// ReassignGroupDisk: the controller's choice of target, its refusals, donors
// and generations.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// block-4-2 over racks 0..7 (nodes 1..8); the tests add spare PDisks.
struct ReassignTest : ::testing::Test {
    Fixture f;
    uint32_t group = 0;
    void SetUp() override {
        f.add_racks(8);
        group = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
    }
    // Moves the VDisk at (0, domain) and returns the response.
    TConfigResponse move(uint32_t domain, std::function<void(TConfigRequest&)> flags = {}) {
        TConfigRequest r;
        add_reassign(r, group, f.group(group)->groupgeneration(), 0, domain);
        if (flags) flags(r);
        return f.run(r);
    }
    static PDiskKey target(const TConfigResponse& r) {
        const auto& to = r.status(0).reassigneditem(0).to();
        return {to.nodeid(), to.pdiskid()};
    }
};

TEST_F(ReassignTest, KeepsFailDomainsApart) {
    // A free PDisk in the rack of another member loses to a busier one in a
    // rack of its own.
    f.add_pdisk(2, 1001);
    f.add_node(9, "dc1", "dc1-rack8");
    auto& busy = f.add_pdisk(9, 1000);
    busy.set_numstaticslots(5);
    const auto response = move(2);
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(target(response), (PDiskKey{9, 1000}));
    EXPECT_EQ(f.member(group, 0, 2)->vslotid().nodeid(), 9u);
}

TEST_F(ReassignTest, StaysWithinTheFailDomainItLeaves) {
    // Another PDisk in the moved VDisk's own rack is a valid home.
    f.add_node(20, "dc1", "dc1-rack2");
    f.add_pdisk(20, 1000);
    const auto response = move(2);
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(target(response), (PDiskKey{20, 1000}));
}

TEST_F(ReassignTest, PrefersTheLeastUsedPDisk) {
    for (uint32_t node = 9; node <= 11; ++node) {
        f.add_node(node, "dc1", "dc1-rack" + std::to_string(node));
        f.add_pdisk(node, 1000).set_numstaticslots(node == 10 ? 0 : 2);
    }
    EXPECT_EQ(target(move(0)), (PDiskKey{10, 1000}));
}

// Spare PDisks that must not be chosen, each on its own rack; the one
// acceptable spare is node 12.
struct UnusableCase {
    const char* what;
    std::function<void(Fixture&, TBaseConfig::TPDisk&)> spoil;
    std::function<void(TConfigRequest&)> flags;
    bool spare_usable;   // with the flags, the spoiled spare is usable after all
};

TEST_F(ReassignTest, SkipsPDisksThatCannotTakeASlot) {
    const std::vector<UnusableCase> cases = {
        {"inactive", [](Fixture&, auto& p) { p.set_drivestatus(NSorvanBlobStorage::INACTIVE); }, {}, false},
        {"broken", [](Fixture&, auto& p) { p.set_drivestatus(NSorvanBlobStorage::BROKEN); }, {}, false},
        {"decommit pending", [](Fixture&, auto& p) { p.set_decommitstatus(NSorvanBlobStorage::DECOMMIT_PENDING); }, {},
         false},
        {"other type", [](Fixture&, auto& p) { p.set_type(NSorvanBlobStorage::ROT); }, {}, false},
        {"other box", [](Fixture&, auto& p) { p.set_boxid(2); }, {}, false},
        {"full", [](Fixture&, auto& p) { p.set_expectedslotcount(1); p.set_numstaticslots(1); }, {}, false},
        {"full, quota ignored", [](Fixture&, auto& p) { p.set_expectedslotcount(1); p.set_numstaticslots(1); },
         [](TConfigRequest& r) { r.set_ignorevslotquotacheck(true); }, true},
        {"not operational, settling only on operational",
         [](Fixture& g, auto& p) { g.state.nodes[p.nodeid()].pdisk_states[p.pdiskid()] = "DeviceIoError"; },
         [](TConfigRequest& r) { r.set_settleonlyonoperationaldisks(true); }, false},
        {"not operational", [](Fixture& g, auto& p) { g.state.nodes[p.nodeid()].pdisk_states[p.pdiskid()] = "DeviceIoError"; },
         {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture g;
        g.add_racks(8);
        const uint32_t id = g.add_group(g.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
        g.add_node(11, "dc1", "rack-spoiled");
        auto& spoiled = g.add_pdisk(11, 1000);
        g.add_node(12, "dc1", "rack-spare");
        g.add_pdisk(12, 1000).set_numstaticslots(1);   // loses to a usable spoiled spare
        c.spoil(g, spoiled);
        TConfigRequest r;
        add_reassign(r, id, 1, 0, 0);
        if (c.flags) c.flags(r);
        const auto response = g.run(r);
        ASSERT_TRUE(response.success()) << response.errordescription();
        EXPECT_EQ(target(response).node, c.spare_usable ? 11u : 12u);
    }
}

TEST_F(ReassignTest, NoPlaceLeft) {
    f.add_node(9, "dc1", "dc1-rack8");
    f.add_pdisk(9, 1000).set_drivestatus(NSorvanBlobStorage::INACTIVE);
    const auto response = move(0);
    ASSERT_EQ(response.status_size(), 1);
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.status(0).failreason(), Status::kGeneric);
    EXPECT_NE(response.errordescription().find("Error# failed to allocate group: no group options"), std::string::npos);
    EXPECT_EQ(f.member(group, 0, 0)->vslotid().nodeid(), 1u);
}

TEST_F(ReassignTest, RefusesUnknownVDisks) {
    struct Case {
        uint32_t group, generation, domain;
        Status::EFailReason reason;
    };
    const std::vector<Case> cases = {
        {kFirstGroup + 5, 1, 0, Status::kGroupNotFound},
        {kFirstGroup, 2, 0, Status::kVDiskIdIncorrect},
        {kFirstGroup, 1, 8, Status::kVDiskIdIncorrect},
    };
    for (const auto& c : cases) {
        TConfigRequest r;
        add_reassign(r, c.group, c.generation, 0, c.domain);
        const auto response = f.run(r);
        EXPECT_FALSE(response.success());
        EXPECT_EQ(response.status(0).failreason(), c.reason) << response.errordescription();
    }
}

TEST_F(ReassignTest, DonorsFollowDonorModeAndSuppression) {
    struct Case {
        bool donor_mode, suppress;
        TimeMs replication_ms;
        bool donor_kept;
    };
    for (const Case c : {Case{true, false, 1000, true}, Case{true, true, 1000, false}, Case{false, false, 1000, false},
                         Case{true, false, 0, false}}) {
        SCOPED_TRACE("donor mode " + std::to_string(c.donor_mode) + " suppress " + std::to_string(c.suppress) +
                     " replication " + std::to_string(c.replication_ms));
        Fixture g;
        g.add_racks(9);
        g.options.replication_ms = c.replication_ms;
        const uint32_t id = g.add_group(g.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
        enable_donor_mode(g, c.donor_mode);
        TConfigRequest r;
        add_reassign(r, id, 1, 0, 3, c.suppress);
        ASSERT_TRUE(g.run(r).success());
        const auto& moved = *g.member(id, 0, 3);
        ASSERT_EQ(moved.donors_size(), c.donor_kept ? 1 : 0);
        if (c.donor_kept) {
            EXPECT_EQ(moved.donors(0).vslotid().nodeid(), 4u);
            EXPECT_EQ(moved.donors(0).vdiskid().groupgeneration(), 1u);
        }
        // The old slot is no VSlot record any more.
        for (const auto& slot : g.state.base.vslot()) EXPECT_NE(slot.vslotid().nodeid(), 4u);
    }
}

TEST_F(ReassignTest, GenerationRisesOncePerTransaction) {
    f.add_racks(2, "dc1", 9);
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    add_reassign(r, group, 1, 0, 1);
    r.set_ignoredegradedgroupschecks(true);
    const auto response = f.run(r);
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(f.group(group)->groupgeneration(), 2u);
    for (const auto& slot : f.state.base.vslot()) EXPECT_EQ(slot.groupgeneration(), 2u);
    EXPECT_NE(target(response).node, response.status(1).reassigneditem(0).to().nodeid());
}

TEST_F(ReassignTest, ASlotLeftBehindIsFreeForTheNextMove) {
    // Every PDisk holds one slot at most. Moving (0, 0) to the spare frees
    // node 1, which then takes (0, 1) in the same request, unless a donor
    // still holds the place.
    for (bool donor : {false, true}) {
        SCOPED_TRACE(donor ? "donor kept" : "no donor");
        Fixture g;
        g.add_racks(9, "dc1", 1, 1);
        const uint32_t id = g.add_group(g.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
        g.options.replication_ms = donor ? 1000 : 0;
        enable_donor_mode(g, donor);
        TConfigRequest r;
        add_reassign(r, id, 1, 0, 0);
        add_reassign(r, id, 1, 0, 1);
        r.set_ignoredegradedgroupschecks(true);
        const auto response = g.run(r);
        ASSERT_EQ(response.status_size(), 2);
        EXPECT_EQ(response.status(0).reassigneditem(0).to().nodeid(), 9u);
        EXPECT_EQ(response.status(1).success(), !donor);
        if (!donor) {
            EXPECT_EQ(response.status(1).reassigneditem(0).to().nodeid(), 1u);
        }
    }
}

TEST_F(ReassignTest, TwoMovesInOneGroupNeedTheDegradedFlag) {
    f.add_racks(2, "dc1", 9);
    f.options.replication_ms = 1000;
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    add_reassign(r, group, 1, 0, 1);
    const auto response = f.run(r);
    EXPECT_FALSE(response.success());
    EXPECT_TRUE(response.status(0).success());
    EXPECT_EQ(response.status(1).failreason(), Status::kMayGetDegraded);
}

TEST_F(ReassignTest, ReadOnlyVDisksStillHoldData) {
    // Two read-only VDisks and a third one moving: the group cannot take
    // writes to three fail domains (DISINTEGRATED) but keeps its data, so
    // only the degraded check stands in the way.
    f.add_racks(1, "dc1", 9);
    for (uint32_t d : {1u, 2u}) f.state.base.mutable_vslot(int(d))->set_readonly(true);
    const auto refused = move(0);
    EXPECT_EQ(refused.status(0).failreason(), Status::kMayGetDegraded);
    const auto moved = move(0, [](TConfigRequest& r) { r.set_ignoredegradedgroupschecks(true); });
    EXPECT_TRUE(moved.success()) << moved.errordescription();
}

TEST_F(ReassignTest, MirrorThreeDcKeepsRealms) {
    Fixture g;
    for (const char* dc : {"a", "b", "c"}) g.add_racks(4, dc, uint32_t(g.state.base.node_size()) + 1);
    // Realm i on the first three racks of data centre i; rack 3 of each is spare.
    std::vector<PDiskKey> pdisks;
    for (uint32_t dc = 0; dc < 3; ++dc)
        for (uint32_t rack = 0; rack < 3; ++rack) pdisks.push_back({dc * 4 + rack + 1, 1000});
    const uint32_t id = g.add_group(g.add_pool("pool", "mirror-3-dc"), pdisks, 3);
    // The spare of data centre "a" is less used than the others, but the
    // VDisk of realm 1 must stay in data centre "b".
    g.state.base.mutable_pdisk(7)->set_numstaticslots(1);
    g.state.base.mutable_pdisk(11)->set_numstaticslots(1);
    TConfigRequest r;
    add_reassign(r, id, 1, 1, 0);
    const auto response = g.run(r);
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(target(response), (PDiskKey{8, 1000}));
}

}  // namespace
}  // namespace sim::ctl::testing
