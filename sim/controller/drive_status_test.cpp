// UpdateDriveStatus: addressing, refusals and the group checks of BROKEN.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// Sends UpdateDriveStatus commands through whole requests and checks both the answers and the
// state they leave. The tests use PDisk 1000 of the nodes that the nine racks bring, and those
// that need a group place one member on each of several consecutive nodes. The table of BROKEN
// cases builds a cluster of its own per case, because an accepted case leaves its disks broken and
// would distort the next one.
struct DriveStatusTest : ::testing::Test {
    Fixture f;
    void SetUp() override { f.add_racks(9); }
};

// Covers three ways to name a disk in one request: node id with PDisk id, host name and port with
// path, and host name alone with PDisk id.
TEST_F(DriveStatusTest, AddressedByNodeIdPathOrHostName) {
    TConfigRequest r;
    add_drive_status(r, {1, 1000}, NSorvanBlobStorage::INACTIVE);
    auto& by_path = *add(r).mutable_updatedrivestatus();
    by_path.mutable_hostkey()->set_fqdn("node-2.test");
    by_path.mutable_hostkey()->set_icport(19001);
    by_path.set_path("/dev/disk1000");
    by_path.set_status(NSorvanBlobStorage::FAULTY);
    // Without a port the host name must match exactly one node. Status stays unset, which reads as
    // not given, so the disk of node 3 keeps ACTIVE while its decommit status changes.
    auto& decommit = *add(r).mutable_updatedrivestatus();
    decommit.mutable_hostkey()->set_fqdn("node-3.test");
    decommit.set_pdiskid(1000);
    decommit.set_decommitstatus(NSorvanBlobStorage::DECOMMIT_PENDING);
    const auto response = f.run(r);
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(f.pdisk({1, 1000})->drivestatus(), NSorvanBlobStorage::INACTIVE);
    EXPECT_EQ(f.pdisk({2, 1000})->drivestatus(), NSorvanBlobStorage::FAULTY);
    EXPECT_EQ(f.pdisk({3, 1000})->drivestatus(), NSorvanBlobStorage::ACTIVE);
    EXPECT_EQ(f.pdisk({3, 1000})->decommitstatus(), NSorvanBlobStorage::DECOMMIT_PENDING);
}

TEST_F(DriveStatusTest, UnknownHostOrPDisk) {
    struct Case {
        const char* what;
        std::function<void(NSorvanBlobStorage::TUpdateDriveStatus&)> fill;
        Status::EFailReason reason;
    };
    // The host is resolved before the disk, so the port case needs no PDisk id: node-1.test
    // exists, but port 1 filters it out and no match is left.
    const std::vector<Case> cases = {
        {"node id", [](auto& c) { c.mutable_hostkey()->set_nodeid(77); c.set_pdiskid(1000); }, Status::kHostNotFound},
        {"host name", [](auto& c) { c.mutable_hostkey()->set_fqdn("nowhere.test"); c.set_pdiskid(1000); },
         Status::kHostNotFound},
        {"port", [](auto& c) { c.mutable_hostkey()->set_fqdn("node-1.test"); c.mutable_hostkey()->set_icport(1); },
         Status::kHostNotFound},
        {"pdisk id", [](auto& c) { c.mutable_hostkey()->set_nodeid(1); c.set_pdiskid(1001); }, Status::kPDiskNotFound},
        {"path", [](auto& c) { c.mutable_hostkey()->set_nodeid(1); c.set_path("/dev/none"); }, Status::kPDiskNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TConfigRequest r;
        auto& cmd = *add(r).mutable_updatedrivestatus();
        c.fill(cmd);
        // A valid status is set for every case, so that only the address can cause the refusal.
        cmd.set_status(NSorvanBlobStorage::INACTIVE);
        const auto response = f.run(r);
        ASSERT_EQ(response.status_size(), 1);
        EXPECT_FALSE(response.success());
        EXPECT_EQ(response.status(0).failreason(), c.reason);
        EXPECT_FALSE(response.status(0).errordescription().empty());
    }
}

// Marking PDisks BROKEN in one request, with or without the check flags.
struct BrokenCase {
    const char* species;
    // Members sit on nodes 1 to this number, so breaking disks from node 1 upwards hits one member
    // each time.
    uint32_t members;
    uint32_t broken;                 // PDisks of the group marked BROKEN in one request
    bool ignore_fail_model, ignore_degraded;
    bool success;
    Status::EFailReason reason;      // of the last command, when refused
};

// For block-4-2 the first broken disk leaves PARTIAL and passes, the second brings DEGRADED, and
// the third exceeds the two failures it survives, which the degraded flag does not excuse. For
// mirror-3 one failure is already DEGRADED, and for none it is lost data.
TEST_F(DriveStatusTest, BrokenDisksMustLeaveTheirGroupsSafe) {
    const std::vector<BrokenCase> cases = {
        {"block-4-2", 8, 1, false, false, true, Status::kGeneric},
        {"block-4-2", 8, 2, false, false, false, Status::kMayGetDegraded},
        {"block-4-2", 8, 2, false, true, true, Status::kGeneric},
        {"block-4-2", 8, 3, false, true, false, Status::kMayLoseData},
        {"block-4-2", 8, 3, true, true, true, Status::kGeneric},
        {"mirror-3", 4, 1, false, false, false, Status::kMayGetDegraded},
        {"mirror-3", 4, 2, false, true, false, Status::kMayLoseData},
        {"none", 1, 1, false, false, false, Status::kMayLoseData},
        {"none", 1, 1, true, false, true, Status::kGeneric},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.species) + " broken " + std::to_string(c.broken) + " ignore fail model " +
                     std::to_string(c.ignore_fail_model) + " ignore degraded " + std::to_string(c.ignore_degraded));
        Fixture g;
        g.add_racks(9);
        const uint32_t group = g.add_group(g.add_pool("pool", c.species), pdisks_on_nodes(1, c.members));
        TConfigRequest r;
        // Each command sees the disks broken by the ones before it, so the damage adds up within
        // the request.
        for (uint32_t i = 1; i <= c.broken; ++i) add_drive_status(r, {i, 1000}, NSorvanBlobStorage::BROKEN);
        r.set_ignoregroupfailmodelchecks(c.ignore_fail_model);
        r.set_ignoredegradedgroupschecks(c.ignore_degraded);
        const auto response = g.run(r);
        EXPECT_EQ(response.success(), c.success) << response.errordescription();
        if (!c.success) {
            // The earlier commands pass and the last one is refused: with two broken disks the
            // reason is in status(1).
            EXPECT_EQ(response.status(int(c.broken) - 1).failreason(), c.reason);
        }
        const auto expected = c.success ? NSorvanBlobStorage::BROKEN : NSorvanBlobStorage::ACTIVE;
        // On refusal even node 1, whose own command may have succeeded, must be ACTIVE again, as
        // the transaction applies all or nothing.
        EXPECT_EQ(g.pdisk({1, 1000})->drivestatus(), expected);
        // Expected status counts disks only, so it stays FULL exactly when no BROKEN mark was
        // kept.
        EXPECT_EQ(g.group(group)->expectedstatus() == NSorvanBlobStorage::TGroupStatus::FULL, !c.success);
    }
}

TEST_F(DriveStatusTest, GroupStatusFollowsBrokenDisks) {
    const uint32_t group = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
    TConfigRequest r;
    add_drive_status(r, {4, 1000}, NSorvanBlobStorage::BROKEN);
    ASSERT_TRUE(f.run(r).success());
    EXPECT_EQ(f.group(group)->operatingstatus(), NSorvanBlobStorage::TGroupStatus::PARTIAL);
    EXPECT_EQ(f.group(group)->expectedstatus(), NSorvanBlobStorage::TGroupStatus::PARTIAL);

    // Leaving BROKEN also counts as a health change, so the group is touched and its statuses are
    // recomputed, but no group check runs in this direction.
    TConfigRequest back;
    add_drive_status(back, {4, 1000}, NSorvanBlobStorage::ACTIVE);
    ASSERT_TRUE(f.run(back).success());
    EXPECT_EQ(f.group(group)->operatingstatus(), NSorvanBlobStorage::TGroupStatus::FULL);
}

}  // namespace
}  // namespace sim::ctl::testing
