// Drives managed by serial number: AddDriveSerial, RemoveDriveSerial and
// MigrateToSerial.
#include <algorithm>
#include <functional>

#include "sim/controller/commands.h"
#include "sim/controller/lookup.h"
#include "sim/controller/slot_lifecycle.h"

namespace sim::ctl {

namespace {

// Gives a position in base.device(), or -1 when no record carries the serial, so callers test the
// sign before indexing.
int find_device(Tx& tx, const std::string& serial) {
    const auto& devices = tx.state.base.device();
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].serialnumber() == serial) return i;
    return -1;
}

// Matches the serial a PDisk is expected to have, not lastseenserial. The result is a position in
// base.pdisk() or -1.
int find_pdisk_by_serial(Tx& tx, const std::string& serial) {
    const auto& pdisks = tx.state.base.pdisk();
    for (int i = 0; i < pdisks.size(); ++i)
        if (pdisks[i].expectedserial() == serial) return i;
    return -1;
}

std::string serial_text(const std::string& serial) { return "Serial# " + serial; }

// A PDisk for a drive that a node has reported.
const TPDisk& create_pdisk(Tx& tx, const TDevice& device, const NSorvanBlobStorage::TAddDriveSerial& cmd) {
    // Ids grow per node from the highest one indexed, with 1000 as the floor: a highest id of 1000
    // gives 1001, while a highest of 5, or a node with no entry, gives 1000.
    const auto& max_ids = pdisk_index(tx).max_pdisk_id;
    auto it = max_ids.find(device.nodeid());
    const uint32_t pdisk_id = it == max_ids.end() ? 1000 : std::max<uint32_t>(it->second + 1, 1000);
    const int idx = add_pdisk(tx);
    TPDisk& pdisk = *tx.state.base.mutable_pdisk(idx);
    pdisk.set_nodeid(device.nodeid());
    pdisk.set_pdiskid(pdisk_id);
    pdisk.set_path(device.path());
    pdisk.set_type(cmd.pdisktype());
    pdisk.set_sharedwithos(NSorvanBlobStorage::kFalse);
    pdisk.set_readcentric(NSorvanBlobStorage::kFalse);
    pdisk.set_kind(cmd.kind());
    if (cmd.has_pdiskconfig()) *pdisk.mutable_pdiskconfig() = cmd.pdiskconfig();
    // A guid of 0 counts as unset. The serial's hash then stands in, and since | binds tighter
    // than ?:, only the hash gets its lowest bit set: 6 becomes 7, and 0 can't result.
    pdisk.set_guid(device.guid() ? device.guid() : std::hash<std::string>()(cmd.serial()) | 1);
    pdisk.set_boxid(cmd.boxid());
    pdisk.set_drivestatus(NSorvanBlobStorage::ACTIVE);
    pdisk.set_expectedslotcount(uint32_t(cmd.pdiskconfig().expectedslotcount()));
    pdisk.set_expectedserial(cmd.serial());
    pdisk.set_lastseenserial(cmd.serial());
    // tx.now is in milliseconds, so this stores microseconds.
    pdisk.set_drivestatuschangetimestamp(tx.now * 1000);
    // The index call gets only the position, so the record must have its node and PDisk ids by
    // now.
    index_pdisk_added(tx, idx);
    // The callback runs against the committed state, so it captures plain ids rather than the
    // record. It drops a pdisk_states entry left under this id, which the new PDisk would
    // otherwise start with.
    const uint32_t node_id = pdisk.nodeid();
    on_commit(tx, [node_id, pdisk_id](ClusterState& state) {
        node_runtime(state, node_id).pdisk_states.erase(pdisk_id);
    });
    return pdisk;
}

}  // namespace

void run_add_drive_serial(Tx& tx, const NSorvanBlobStorage::TAddDriveSerial& cmd, TStatus&) {
    if (cmd.serial().empty()) fail(TStatus::kGeneric, "Serial number must be set");
    // This lookup is separate from the device check because a PDisk can carry the serial while no
    // device record does.
    if (find_pdisk_by_serial(tx, cmd.serial()) >= 0)
        fail(TStatus::kAlready, "Device with such serial already exists " + serial_text(cmd.serial()));
    const int device_idx = find_device(tx, cmd.serial());
    // Devices in another stage, such as FREE or REMOVED_BY_VANTEL, pass and can be added, or added
    // again.
    if (device_idx >= 0 &&
        tx.state.base.device(device_idx).lifestage() == NSorvanBlobStorage::TDriveLifeStage::ADDED_BY_VANTEL)
        fail(TStatus::kAlready, "Device with such serial already exists " + serial_text(cmd.serial()));

    TDevice* device = nullptr;
    if (device_idx >= 0) {
        device = &edit_device(tx, device_idx);
    } else {
        // Not reported by any node yet: its PDisk appears once a node sees it.
        device = tx.state.base.mutable_device(add_device(tx));
        device->set_serialnumber(cmd.serial());
        device->set_type(cmd.pdisktype());
    }
    device->set_boxid(cmd.boxid());
    device->set_lifestage(NSorvanBlobStorage::TDriveLifeStage::ADDED_BY_VANTEL);
    // A nodeid of 0 means no node has reported the drive, so there is no path or node to build a
    // PDisk from.
    if (device->nodeid()) {
        // create_pdisk reads node, path and guid from the device. The chosen id and guid are then
        // copied back so that both records agree.
        const TPDisk& pdisk = create_pdisk(tx, *device, cmd);
        device->set_pdiskid(pdisk.pdiskid());
        device->set_guid(pdisk.guid());
        device->set_type(cmd.pdisktype());
    }
}

void run_remove_drive_serial(Tx& tx, const NSorvanBlobStorage::TRemoveDriveSerial& cmd, TStatus&) {
    const int device_idx = find_device(tx, cmd.serial());
    const int pdisk_idx = find_pdisk_by_serial(tx, cmd.serial());
    if (device_idx < 0 && pdisk_idx < 0)
        fail(TStatus::kPDiskNotFound, "Device with such serial not found " + serial_text(cmd.serial()));
    // With a device but no PDisk, only an added drive that still waits for its node can be
    // removed. A FREE drive gets this answer too.
    if (pdisk_idx < 0 &&
        tx.state.base.device(device_idx).lifestage() != NSorvanBlobStorage::TDriveLifeStage::ADDED_BY_VANTEL)
        fail(TStatus::kAlready, "Device is already removed " + serial_text(cmd.serial()));
    if (pdisk_idx >= 0) {
        const TPDisk& pdisk = tx.state.base.pdisk(pdisk_idx);
        // Copied out, because remove_pdisk takes away the record that pdisk refers to, and the
        // commit callback needs the key later.
        const PDiskKey key = key_of(pdisk);
        const auto& on_pdisk = slot_index(tx).on_pdisk;
        auto slots = on_pdisk.find(key);
        if ((slots != on_pdisk.end() && !slots->second.slots.empty()) || used_slots(tx, pdisk) > 0)
            fail(TStatus::kGeneric, "PDisk holds VSlots and cannot be removed " + serial_text(cmd.serial()) +
                                        " PDiskId# " + to_text(key));
        remove_pdisk(tx, pdisk_idx);
        on_commit(tx, [key](ClusterState& state) {
            if (auto node = state.nodes.find(key.node); node != state.nodes.end())
                node->second.pdisk_states.erase(key.pdisk);
        });
    }
    // The device record stays, with its node and path, so adding the serial again can build a
    // PDisk at once. With guid at 0, that PDisk takes its guid from the serial's hash.
    if (device_idx >= 0) {
        TDevice& device = edit_device(tx, device_idx);
        device.set_lifestage(NSorvanBlobStorage::TDriveLifeStage::REMOVED_BY_VANTEL);
        device.set_pdiskid(0);
        device.set_guid(0);
    }
}

void run_migrate_to_serial(Tx& tx, const NSorvanBlobStorage::TMigrateToSerial& cmd, TStatus&) {
    set_serial_management_stage(tx, uint32_t(cmd.stage()));
}

}  // namespace sim::ctl
