// Transaction rules: one status per command in order, all-or-nothing,
// rollback, and commands seeing the changes of the commands before them.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// Every test starts with nine nodes and one block-4-2 group spread over nodes 1 to 8, which leaves
// node 9 as the free place for a moved VDisk.
struct TransactionTest : ::testing::Test {
    Fixture f;
    uint32_t group = 0;
    void SetUp() override {
        f.add_racks(9);
        group = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
    }
};

TEST_F(TransactionTest, StatusesFollowCommandOrder) {
    TConfigRequest r;
    add(r).mutable_readsettings();
    add_query(r);
    // The all-ones box id selects the pools of every box, so the fixture's single pool is expected
    // back.
    add(r).mutable_readstoragepool()->set_boxid(~uint64_t(0));
    r.set_rollback(true);
    const auto response = f.run(r);
    ASSERT_EQ(response.status_size(), 3);
    EXPECT_EQ(response.status(0).settings().defaultmaxslots_size(), 1);
    EXPECT_EQ(response.status(1).baseconfig().vslot_size(), 8);
    EXPECT_EQ(response.status(2).storagepool_size(), 1);
    for (const auto& s : response.status()) EXPECT_TRUE(s.success());
    // The commands succeed one by one, yet the response as a whole does not, because a requested
    // rollback is reported as a failure even when there was nothing to undo.
    EXPECT_FALSE(response.success());
    EXPECT_NE(response.errordescription().find("transaction rollback"), std::string::npos);
}

TEST_F(TransactionTest, RollbackReportsTheChangeButKeepsTheState) {
    TConfigRequest r;
    add_drive_status(r, {1, 1000}, NSorvanBlobStorage::INACTIVE);
    // Names generation 1, realm 0, domain 1. The group's members lie in node order from node 1, so
    // this one sits on node 2 and can move only to node 9.
    add_reassign(r, group, 1, 0, 1);
    add_query(r);
    r.set_rollback(true);
    // Comparing serialized bytes catches a field that undo fails to restore, even one no other
    // check here looks at.
    const auto before = f.state.base.SerializeAsString();
    const auto response = f.run(r);

    ASSERT_EQ(response.status_size(), 3);
    EXPECT_TRUE(response.status(1).success()) << response.status(1).errordescription();
    ASSERT_EQ(response.status(1).reassigneditem_size(), 1);
    const auto& item = response.status(1).reassigneditem(0);
    EXPECT_EQ(item.from().nodeid(), 2u);
    EXPECT_EQ(item.to().nodeid(), 9u);
    // The query inside the transaction sees both changes.
    const auto& seen = response.status(2).baseconfig();
    EXPECT_EQ(seen.pdisk(0).drivestatus(), NSorvanBlobStorage::INACTIVE);
    // The move raised the generation from 1 to 2 inside the transaction, and the query shows it
    // although the raise is undone afterwards.
    EXPECT_EQ(seen.group(0).groupgeneration(), 2u);
    EXPECT_EQ(seen.group(0).vslotid(1).nodeid(), 9u);

    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.errordescription(), "transaction rollback");
    EXPECT_EQ(f.state.base.SerializeAsString(), before);
    // A rolled back request must not use up a sequence number.
    EXPECT_EQ(f.state.config_tx_seq_no, 0u);
}

TEST_F(TransactionTest, OneRefusedCommandAppliesNothing) {
    TConfigRequest r;
    add_drive_status(r, {1, 1000}, NSorvanBlobStorage::INACTIVE);
    // No PDisk [7:1] exists, so the middle command is refused while its neighbours are valid.
    add_drive_status(r, {7, 1}, NSorvanBlobStorage::INACTIVE);
    add_drive_status(r, {2, 1000}, NSorvanBlobStorage::FAULTY);
    const auto response = f.run(r);

    ASSERT_EQ(response.status_size(), 3);
    EXPECT_TRUE(response.status(0).success());
    EXPECT_FALSE(response.status(1).success());
    EXPECT_EQ(response.status(1).failreason(), Status::kPDiskNotFound);
    // Evaluation goes on after a refusal: the third command gets its own successful status,
    // although nothing of the request is applied.
    EXPECT_TRUE(response.status(2).success());
    EXPECT_FALSE(response.success());
    EXPECT_NE(response.errordescription().find("PDisk not found [7:1]"), std::string::npos);
    EXPECT_EQ(f.pdisk({1, 1000})->drivestatus(), NSorvanBlobStorage::ACTIVE);
    EXPECT_EQ(f.pdisk({2, 1000})->drivestatus(), NSorvanBlobStorage::ACTIVE);
}

TEST_F(TransactionTest, AppliedRequestChangesStateAndSequence) {
    TConfigRequest r;
    add_drive_status(r, {1, 1000}, NSorvanBlobStorage::INACTIVE);
    const auto response = f.run(r);
    EXPECT_TRUE(response.success());
    EXPECT_TRUE(response.errordescription().empty());
    EXPECT_EQ(f.pdisk({1, 1000})->drivestatus(), NSorvanBlobStorage::INACTIVE);
    // The counter goes from 0 to 1 with the first applied request, and the response carries the
    // new value.
    EXPECT_EQ(f.state.config_tx_seq_no, 1u);
    EXPECT_EQ(response.configtxseqno(), 1u);
}

TEST_F(TransactionTest, LaterCommandsSeeEarlierOnes) {
    // Nodes 9 and 10 are equally free and node 9 would win the tie; marking
    // it inactive within the request steers the VDisk to node 10.
    f.add_node(10, "dc1", "dc1-rack9");
    f.add_pdisk(10, 1000);
    TConfigRequest r;
    add_drive_status(r, {9, 1000}, NSorvanBlobStorage::INACTIVE);
    add_reassign(r, group, 1, 0, 0);
    // Node 9 is active again before the request ends, so the final drive status gives no hint of
    // the detour. Only the choice of node 10 proves that the reassignment saw the first command's
    // change.
    add_drive_status(r, {9, 1000}, NSorvanBlobStorage::ACTIVE);
    const auto response = f.run(r);
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(response.status(1).reassigneditem(0).to().nodeid(), 10u);
    EXPECT_EQ(f.pdisk({9, 1000})->drivestatus(), NSorvanBlobStorage::ACTIVE);
    EXPECT_EQ(f.member(group, 0, 0)->vslotid().nodeid(), 10u);
}

TEST_F(TransactionTest, EmptyAndUnsupportedCommands) {
    TConfigRequest empty;
    // With no commands there is nothing to refuse, so the request succeeds.
    EXPECT_TRUE(f.run(empty).success());

    TConfigRequest r;
    add(r).mutable_definebox();
    // A command with no kind set is refused too, and still takes up a status so that positions
    // match the request.
    add(r);
    const auto response = f.run(r);
    ASSERT_EQ(response.status_size(), 2);
    EXPECT_EQ(response.status(0).failreason(), Status::kGeneric);
    EXPECT_NE(response.status(0).errordescription().find("DefineBox"), std::string::npos);
    EXPECT_FALSE(response.status(1).success());
}

TEST_F(TransactionTest, RefusedRollbackIsNotReportedAsRollback) {
    TConfigRequest r;
    // The refusal must win over the rollback flag; otherwise the caller would take a bad command
    // for a successful dry run.
    add_drive_status(r, {7, 1}, NSorvanBlobStorage::INACTIVE);
    r.set_rollback(true);
    const auto response = f.run(r);
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.errordescription().find("transaction rollback"), std::string::npos);
}

TEST_F(TransactionTest, QueryBaseConfigListsWhatWasAskedFor) {
    auto& device = *f.state.base.add_device();
    device.set_serialnumber("S1");
    f.state.base.mutable_group(0)->mutable_virtualgroupinfo()->set_name("v");
    // The second group covers nodes 2 to 9, which gives 16 slots in total. It carries no virtual
    // group info, so the third query must leave it out.
    f.add_group(f.state.pools[0], pdisks_on_nodes(2, 8));

    TConfigRequest r;
    add_query(r);
    // The first switch adds devices to the answer and the second, used below, keeps only groups
    // with virtual group info.
    add_query(r, true);
    add_query(r, false, true);
    const auto response = f.run(r);
    ASSERT_EQ(response.status_size(), 3);
    const auto& plain = response.status(0).baseconfig();
    EXPECT_EQ(plain.pdisk_size(), 9);
    EXPECT_EQ(plain.vslot_size(), 16);
    EXPECT_EQ(plain.group_size(), 2);
    EXPECT_EQ(plain.node_size(), 9);
    EXPECT_EQ(plain.device_size(), 0);
    EXPECT_EQ(response.status(1).baseconfig().device_size(), 1);
    ASSERT_EQ(response.status(2).baseconfig().group_size(), 1);
    EXPECT_EQ(response.status(2).baseconfig().group(0).groupid(), group);
}

TEST_F(TransactionTest, ReadStoragePoolByBox) {
    auto& other = f.add_pool("other", "none", 1);
    // A different box id is what separates the two pools: the all-ones query returns both, box 2
    // just this one.
    other.set_boxid(2);
    TConfigRequest r;
    add(r).mutable_readstoragepool()->set_boxid(~uint64_t(0));
    add(r).mutable_readstoragepool()->set_boxid(2);
    const auto response = f.run(r);
    EXPECT_EQ(response.status(0).storagepool_size(), 2);
    ASSERT_EQ(response.status(1).storagepool_size(), 1);
    EXPECT_EQ(response.status(1).storagepool(0).name(), "other");
}

}  // namespace
}  // namespace sim::ctl::testing
