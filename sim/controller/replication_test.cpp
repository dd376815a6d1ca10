// Slots the controller creates, moves or wipes go through INIT_PENDING and
// REPLICATING before READY, and the nodes report the same.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// Follows slots through replication by running a command, moving the clock with advance() and
// comparing observed(), which joins the slot record with its node's report. The group lies on
// nodes 1 to 8, so domain d is on node d + 1 and node 9 is the spare that a move goes to.
// Replication takes 4000 ms unless a test changes it. The later tests cover the group checks and
// the id checks that wipe, read-only and donor commands go through.
struct ReplicationTest : ::testing::Test {
    Fixture f;
    uint32_t group = 0;
    void SetUp() override {
        f.add_racks(9);
        group = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
        f.options.replication_ms = 4000;
    }
    // The slot's status and what its node reports, as one text.
    std::string observed(const TBaseConfig::TVSlot& slot) {
        const auto& node = f.state.nodes[slot.vslotid().nodeid()];
        auto it = node.vdisks.find({slot.vslotid().pdiskid(), slot.vslotid().vslotid()});
        // A node without its own entry for the VDisk passes null, and the report is then worked
        // out from the slot record alone.
        const auto reported = effective_vdisk(slot, it == node.vdisks.end() ? nullptr : &it->second);
        return slot.status() + " " + reported.vdisk_state + (reported.replicated ? " replicated" : "") + " gen " +
               std::to_string(reported.group_generation) + (slot.ready() ? " ready" : "");
    }
};

TEST_F(ReplicationTest, MovedVDiskReplicatesBeforeItIsReady) {
    enable_donor_mode(f);
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    ASSERT_TRUE(f.run(r).success());
    const auto* moved = f.member(group, 0, 0);
    EXPECT_EQ(observed(*moved), "INIT_PENDING Initial gen 2");
    // The operating status counts the unfinished slot as not working, whereas the expected status
    // looks ahead to the end of replication.
    EXPECT_EQ(f.group(group)->operatingstatus(), NSorvanBlobStorage::TGroupStatus::PARTIAL);
    EXPECT_EQ(f.group(group)->expectedstatus(), NSorvanBlobStorage::TGroupStatus::FULL);
    EXPECT_EQ(moved->donors_size(), 1);

    // INIT_PENDING takes the first 1000 ms of the 4000. The next step stops 1 ms short of the end,
    // at 3999, and the last one shows that the slot is READY at exactly 4000.
    f.advance(1000);
    EXPECT_EQ(observed(*moved), "REPLICATING OK gen 2");
    f.advance(2999);
    EXPECT_EQ(observed(*moved), "REPLICATING OK gen 2");
    f.advance(1);
    EXPECT_EQ(observed(*moved), "READY OK replicated gen 2 ready");
    EXPECT_EQ(f.group(group)->operatingstatus(), NSorvanBlobStorage::TGroupStatus::FULL);
    // The donor served its purpose.
    EXPECT_EQ(moved->donors_size(), 0);
    // Nothing may remain on node 1, where the donor was, or it would go on reporting a VDisk that
    // no longer exists.
    EXPECT_TRUE(f.state.nodes[1].vdisks.empty());
}

TEST_F(ReplicationTest, GroupGenerationReachesEveryNode) {
    // A node that reported a stale generation learns the new one.
    f.state.nodes[5].vdisks[{1000, 1000}].group_generation = 1;
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    ASSERT_TRUE(f.run(r).success());
    // Domain 4 is on node 5 and did not move. It still gets generation 2, because the commit
    // clears the 1 that the node had reported itself.
    EXPECT_EQ(observed(*f.member(group, 0, 4)), "READY OK replicated gen 2 ready");
}

TEST_F(ReplicationTest, NothingPendingWithoutReplicationTime) {
    f.options.replication_ms = 0;
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    ASSERT_TRUE(f.run(r).success());
    // The slot is READY within the run itself, with no call to advance().
    EXPECT_EQ(observed(*f.member(group, 0, 0)), "READY OK replicated gen 2 ready");
    EXPECT_EQ(f.group(group)->operatingstatus(), NSorvanBlobStorage::TGroupStatus::FULL);
}

TEST_F(ReplicationTest, RolledBackMoveLeavesNodesAlone) {
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    r.set_rollback(true);
    f.run(r);
    // Node reports are changed by callbacks that run at commit, and a rollback never gets that
    // far.
    for (const auto& [id, node] : f.state.nodes) EXPECT_TRUE(node.vdisks.empty()) << id;
}

TEST_F(ReplicationTest, WipedVDiskReplicatesAgain) {
    // A copy, as the wipe changes the record and the old slot id is compared with the new one
    // below.
    const auto slot = *f.member(group, 0, 5);
    TConfigRequest r;
    add_wipe(r, slot);
    const auto response = f.run(r);
    ASSERT_TRUE(response.success()) << response.errordescription();
    ASSERT_EQ(response.status(0).wipevdisk_size(), 1);
    const auto* wiped = f.member(group, 0, 5);
    EXPECT_EQ(wiped->vslotid().vslotid(), slot.vslotid().vslotid());
    // A wipe keeps both place and generation, so this stays at 1, unlike after a move.
    EXPECT_EQ(observed(*wiped), "INIT_PENDING Initial gen 1");
    f.advance(1000);
    EXPECT_EQ(observed(*wiped), "REPLICATING OK gen 1");
    f.advance(3000);
    EXPECT_EQ(observed(*wiped), "READY OK replicated gen 1 ready");
}

// Wiping or switching to read-only VDisks of a block-4-2 group: the group
// checks and their flags.
TEST_F(ReplicationTest, WipeAndReadOnlyAreChecked) {
    struct Case {
        const char* what;
        uint32_t count;
        bool read_only;
        bool ignore_fail_model, ignore_degraded;
        bool success;
    };
    // The erasure can do without two fail domains. One wipe is accepted; two use up the reserve
    // and need the degraded flag; three go past what can be restored and need the fail model flag
    // too. Read-only VDisks count in the same way.
    const std::vector<Case> cases = {
        {"wipe one", 1, false, false, false, true},
        {"wipe two", 2, false, false, false, false},
        {"wipe two, degraded ignored", 2, false, false, true, true},
        {"wipe three, degraded ignored", 3, false, false, true, false},
        {"wipe three, both ignored", 3, false, true, true, true},
        {"read-only two", 2, true, false, false, false},
        {"read-only two, degraded ignored", 2, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture g;
        g.add_racks(8);
        g.options.replication_ms = 4000;
        const uint32_t id = g.add_group(g.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
        TConfigRequest r;
        // All the commands share one request, so the check for the second already counts the first
        // as not working.
        for (uint32_t d = 0; d < c.count; ++d) {
            if (c.read_only)
                add_read_only(r, *g.member(id, 0, d), true);
            else
                add_wipe(r, *g.member(id, 0, d));
        }
        r.set_ignoregroupfailmodelchecks(c.ignore_fail_model);
        r.set_ignoredegradedgroupschecks(c.ignore_degraded);
        const auto response = g.run(r);
        EXPECT_EQ(response.success(), c.success) << response.errordescription();
        // Member 0 must be untouched exactly when the request fails. In "wipe two" its own wipe is
        // acceptable, but the refusal of the second undoes it.
        EXPECT_EQ(g.member(id, 0, 0)->status() == "READY" && !g.member(id, 0, 0)->readonly(), !c.success);
    }
}

TEST_F(ReplicationTest, DisintegratedGroupNeedsItsOwnFlag) {
    // Three failed slots are one more than the erasure can bear, so the group is disintegrated
    // before any command runs.
    for (uint32_t d = 0; d < 3; ++d) f.state.base.mutable_vslot(int(d))->set_status("ERROR");
    for (bool flag : {false, true}) {
        TConfigRequest r;
        add_read_only(r, *f.member(group, 0, 5), true);
        // This flag is enough by itself. The refused round comes first and leaves the state as it
        // was, so both rounds start from the same group.
        r.set_ignoredisintegratedgroupschecks(flag);
        const auto response = f.run(r);
        EXPECT_EQ(response.success(), flag) << response.errordescription();
        if (!flag) {
            EXPECT_EQ(response.status(0).failreason(), Status::kMayLoseData);
        }
    }
}

TEST_F(ReplicationTest, ReadOnlyCountsAgainstTheGroup) {
    TConfigRequest on;
    // A single read-only VDisk is within what the group can bear, so no flag is needed.
    add_read_only(on, *f.member(group, 0, 2), true);
    ASSERT_TRUE(f.run(on).success());
    EXPECT_TRUE(f.member(group, 0, 2)->readonly());
    EXPECT_EQ(f.group(group)->operatingstatus(), NSorvanBlobStorage::TGroupStatus::PARTIAL);
    TConfigRequest off;
    add_read_only(off, *f.member(group, 0, 2), false);
    ASSERT_TRUE(f.run(off).success());
    EXPECT_FALSE(f.member(group, 0, 2)->readonly());
    // The group is FULL again without advance(): switching back starts no replication, since the
    // data was kept.
    EXPECT_EQ(f.group(group)->operatingstatus(), NSorvanBlobStorage::TGroupStatus::FULL);
}

TEST_F(ReplicationTest, VDiskCommandsCheckTheirIds) {
    auto slot = *f.member(group, 0, 1);
    struct Case {
        const char* what;
        std::function<void(TBaseConfig::TVSlot&)> spoil;
        Status::EFailReason reason;
    };
    // One field is wrong in each case. Slot 5 does not exist on that PDisk, domain 3 is not the
    // domain 1 that the slot holds, and generation 0 is not the current 1.
    const std::vector<Case> cases = {
        {"unknown slot", [](auto& s) { s.mutable_vslotid()->set_vslotid(5); }, Status::kVSlotNotFound},
        {"other vdisk", [](auto& s) { s.set_faildomainidx(3); }, Status::kVDiskIdIncorrect},
        {"old generation", [](auto& s) { s.set_groupgeneration(0); }, Status::kVDiskIdIncorrect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto named = slot;
        c.spoil(named);
        TConfigRequest r;
        add_wipe(r, named);
        add_read_only(r, named, true);
        const auto response = f.run(r);
        // A command that fails does not stop the next one from being evaluated, so there are two
        // statuses.
        ASSERT_EQ(response.status_size(), 2);
        EXPECT_EQ(response.status(0).failreason(), c.reason);
        EXPECT_EQ(response.status(1).failreason(), c.reason);
    }
}

TEST_F(ReplicationTest, DonorsCanBeDropped) {
    enable_donor_mode(f);
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    ASSERT_TRUE(f.run(r).success());
    // A copy, because the donor record is gone by the time its ids are used for the last time.
    const auto donor = f.member(group, 0, 0)->donors(0);

    TConfigRequest not_donor;
    // Both ids are correct here, but they name an ordinary member of the group and not a donor.
    auto& a = *add(not_donor).mutable_dropdonordisk();
    *a.mutable_vslotid() = f.member(group, 0, 1)->vslotid();
    *a.mutable_vdiskid() = vdisk_id_of(*f.member(group, 0, 1));
    auto& b = *add(not_donor).mutable_dropdonordisk();
    b.mutable_vslotid()->set_nodeid(3);
    // Node 3 has no such PDisk. The VDisk id can stay unset, as the slot lookup fails first.
    b.mutable_vslotid()->set_pdiskid(77);
    auto& c = *add(not_donor).mutable_dropdonordisk();
    *c.mutable_vslotid() = donor.vslotid();
    *c.mutable_vdiskid() = donor.vdiskid();
    // The place is the donor's, but the VDisk index is 1 where the donor has 0.
    c.mutable_vdiskid()->set_vdisk(1);
    const auto refused = f.run(not_donor);
    EXPECT_EQ(refused.status(0).failreason(), Status::kDiskIsNotDonor);
    EXPECT_EQ(refused.status(1).failreason(), Status::kVSlotNotFound);
    EXPECT_EQ(refused.status(2).failreason(), Status::kVDiskIdIncorrect);

    TConfigRequest drop;
    auto& d = *add(drop).mutable_dropdonordisk();
    *d.mutable_vslotid() = donor.vslotid();
    *d.mutable_vdiskid() = donor.vdiskid();
    // A donor can be dropped while its replacement is still replicating, as no time has passed
    // since the move.
    ASSERT_TRUE(f.run(drop).success());
    EXPECT_EQ(f.member(group, 0, 0)->donors_size(), 0);
    // The freed slot counts no more: dropping it again finds nothing.
    EXPECT_EQ(f.run(drop).status(0).failreason(), Status::kVSlotNotFound);
}

}  // namespace
}  // namespace sim::ctl::testing
