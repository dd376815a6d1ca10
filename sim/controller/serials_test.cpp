// Drives by serial number.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// Every test starts with nodes 1 and 2, each holding PDisk 1000, and one device record at position
// 0 that has no PDisk.
struct SerialsTest : ::testing::Test {
    Fixture f;
    void SetUp() override {
        f.add_racks(2);
        // A drive node 2 has seen but nobody has added yet.
        auto& device = *f.state.base.add_device();
        device.set_serialnumber("SN-FREE");
        device.set_nodeid(2);
        device.set_path("/dev/nvme9");
        device.set_lifestage(NSorvanBlobStorage::TDriveLifeStage::FREE);
    }
    // Sends a single command, so status(0) of the response belongs to it. The kind, type and slot
    // count differ from what add_pdisk sets, which shows that they come from the command.
    TConfigResponse add_serial(const std::string& serial) {
        TConfigRequest r;
        auto& c = *add(r).mutable_adddriveserial();
        c.set_serial(serial);
        c.set_boxid(1);
        c.set_kind(7);
        c.set_pdisktype(NSorvanBlobStorage::NVME);
        c.mutable_pdiskconfig()->set_expectedslotcount(4);
        return f.run(r);
    }
    TConfigResponse remove_serial(const std::string& serial) {
        TConfigRequest r;
        add(r).mutable_removedriveserial()->set_serial(serial);
        return f.run(r);
    }
    // Points into the live state, so look the PDisk up again after a request that may change the
    // records.
    const TBaseConfig::TPDisk* by_serial(const std::string& serial) {
        for (const auto& p : f.state.base.pdisk())
            if (p.expectedserial() == serial) return &p;
        return nullptr;
    }
};

TEST_F(SerialsTest, AddingASeenDriveCreatesItsPDisk) {
    const auto response = add_serial("SN-FREE");
    ASSERT_TRUE(response.success()) << response.errordescription();
    const auto* pdisk = by_serial("SN-FREE");
    ASSERT_NE(pdisk, nullptr);
    EXPECT_EQ(pdisk->nodeid(), 2u);
    // Node 2 already has PDisk 1000 from add_racks, so the next id is 1001.
    EXPECT_EQ(pdisk->pdiskid(), 1001u);
    EXPECT_EQ(pdisk->path(), "/dev/nvme9");
    EXPECT_EQ(pdisk->type(), NSorvanBlobStorage::NVME);
    EXPECT_EQ(pdisk->kind(), 7u);
    EXPECT_EQ(pdisk->boxid(), 1u);
    EXPECT_EQ(pdisk->expectedslotcount(), 4u);
    EXPECT_EQ(pdisk->drivestatus(), NSorvanBlobStorage::ACTIVE);
    const auto& device = f.state.base.device(0);
    EXPECT_EQ(device.lifestage(), NSorvanBlobStorage::TDriveLifeStage::ADDED_BY_VANTEL);
    EXPECT_EQ(device.pdiskid(), 1001u);
    EXPECT_EQ(device.guid(), pdisk->guid());
    // SetUp gives the device no guid, so this one is derived from the serial, with its lowest bit
    // set to keep it from being 0.
    EXPECT_NE(device.guid(), 0u);
}

// The first add leaves a PDisk expecting this serial, and that PDisk is what refuses the second.
TEST_F(SerialsTest, AddingTwiceIsAlready) {
    ASSERT_TRUE(add_serial("SN-FREE").success());
    const auto response = add_serial("SN-FREE");
    EXPECT_FALSE(response.success());
    ASSERT_EQ(response.status_size(), 1);
    EXPECT_EQ(response.status(0).failreason(), Status::kAlready);
    // Two PDisks from add_racks and one from the first add; the refused command adds none.
    EXPECT_EQ(f.state.base.pdisk_size(), 3);
}

// No node reports SN-NEW, so its device has no nodeid and is appended after SN-FREE, at position
// 1. The repeat is refused by the device's life stage, as there is no PDisk to find.
TEST_F(SerialsTest, UnseenDriveIsRecordedWithoutPDisk) {
    ASSERT_TRUE(add_serial("SN-NEW").success());
    EXPECT_EQ(f.state.base.pdisk_size(), 2);
    ASSERT_EQ(f.state.base.device_size(), 2);
    EXPECT_EQ(f.state.base.device(1).serialnumber(), "SN-NEW");
    EXPECT_EQ(f.state.base.device(1).lifestage(), NSorvanBlobStorage::TDriveLifeStage::ADDED_BY_VANTEL);
    EXPECT_EQ(add_serial("SN-NEW").status(0).failreason(), Status::kAlready);
}

TEST_F(SerialsTest, RemovingFreesTheDrive) {
    ASSERT_TRUE(add_serial("SN-FREE").success());
    const auto response = remove_serial("SN-FREE");
    ASSERT_TRUE(response.success()) << response.errordescription();
    EXPECT_EQ(by_serial("SN-FREE"), nullptr);
    EXPECT_EQ(f.state.base.device(0).lifestage(), NSorvanBlobStorage::TDriveLifeStage::REMOVED_BY_VANTEL);
    // The device record outlives its PDisk, which is why a second removal answers kAlready while a
    // serial in neither table answers kPDiskNotFound.
    EXPECT_EQ(remove_serial("SN-FREE").status(0).failreason(), Status::kAlready);
    EXPECT_EQ(remove_serial("SN-NOBODY").status(0).failreason(), Status::kPDiskNotFound);
    // And it can come back.
    EXPECT_TRUE(add_serial("SN-FREE").success());
}

// PDisk 0 is node 1's PDisk 1000, the one the group's only VDisk sits on. No device has this
// serial, so the PDisk lookup alone leads to the refusal.
TEST_F(SerialsTest, ADriveWithVDisksStays) {
    f.state.base.mutable_pdisk(0)->set_expectedserial("SN-BUSY");
    f.add_group(f.add_pool("pool", "none"), {{1, 1000}});
    const auto response = remove_serial("SN-BUSY");
    EXPECT_FALSE(response.success());
    EXPECT_NE(by_serial("SN-BUSY"), nullptr);
}

TEST_F(SerialsTest, RefusedRemovalKeepsRecordOrder) {
    // A removal rolled back puts the PDisk back where it was.
    f.add_pdisk(2, 1005).set_expectedserial("SN-X");
    // A PDisk after SN-X makes the position matter: a rollback that appended SN-X at the end would
    // swap 1005 and 1006 and change the serialized bytes.
    f.add_pdisk(2, 1006);
    TConfigRequest r;
    add(r).mutable_removedriveserial()->set_serial("SN-X");
    // The removal itself is valid; this flag is what keeps it from taking effect.
    r.set_rollback(true);
    const auto before = f.state.base.SerializeAsString();
    f.run(r);
    EXPECT_EQ(f.state.base.SerializeAsString(), before);
}

TEST_F(SerialsTest, DiskManagementStage) {
    TConfigRequest r;
    add(r).mutable_migratetoserial()->set_stage(NSorvanBlobStorage::TSerialManagementStage::ONLY_SERIAL);
    ASSERT_TRUE(f.run(r).success());
    EXPECT_EQ(f.state.serial_management_stage, uint32_t(NSorvanBlobStorage::TSerialManagementStage::ONLY_SERIAL));
}

}  // namespace
}  // namespace sim::ctl::testing
