// UpdateDriveStatus: the operator's status and decommit status of a PDisk.
#include <set>

#include "sim/controller/commands.h"
#include "sim/controller/group_status.h"
#include "sim/controller/lookup.h"

namespace sim::ctl {

namespace {

// The node the host key names: by NodeId, or by Fqdn and IcPort (an IcPort
// of 0 accepts the only node of that name).
uint32_t resolve_host(Tx& tx, const NSorvanBlobStorage::THostKey& host) {
    if (host.nodeid()) {
        if (find_node(tx, host.nodeid()) < 0 && !pdisk_index(tx).max_pdisk_id.count(host.nodeid()))
            fail(TStatus::kHostNotFound, "Host not found NodeId# " + std::to_string(host.nodeid()));
        return host.nodeid();
    }
    const auto& by_fqdn = node_index(tx).by_fqdn;
    auto it = by_fqdn.find(host.fqdn());
    std::vector<uint32_t> matches;
    if (it != by_fqdn.end()) {
        for (uint32_t node_id : it->second) {
            const auto& node = tx.state.base.node(find_node(tx, node_id));
            if (!host.icport() || node.hostkey().icport() == host.icport()) matches.push_back(node_id);
        }
    }
    if (matches.size() != 1)
        fail(TStatus::kHostNotFound,
             "Host not found Fqdn# " + host.fqdn() + " IcPort# " + std::to_string(host.icport()));
    return matches.front();
}

int resolve_pdisk(Tx& tx, uint32_t node_id, const NSorvanBlobStorage::TUpdateDriveStatus& cmd) {
    if (!cmd.path().empty()) {
        const auto& by_path = pdisk_index(tx).by_path;
        auto it = by_path.find({node_id, cmd.path()});
        if (it == by_path.end())
            fail(TStatus::kPDiskNotFound, "PDisk not found NodeId# " + std::to_string(node_id) + " Path# " + cmd.path());
        return it->second;
    }
    if (!cmd.serial().empty()) {
        const auto& pdisks = tx.state.base.pdisk();
        for (int i = 0; i < pdisks.size(); ++i)
            if (pdisks[i].nodeid() == node_id && pdisks[i].expectedserial() == cmd.serial()) return i;
        fail(TStatus::kPDiskNotFound, "PDisk not found NodeId# " + std::to_string(node_id) + " Serial# " + cmd.serial());
    }
    const int idx = find_pdisk(tx, {node_id, cmd.pdiskid()});
    if (idx < 0) fail(TStatus::kPDiskNotFound, "PDisk not found " + to_text(PDiskKey{node_id, cmd.pdiskid()}));
    return idx;
}

}  // namespace

void run_update_drive_status(Tx& tx, const NSorvanBlobStorage::TUpdateDriveStatus& cmd, TStatus& status) {
    const uint32_t node_id = resolve_host(tx, cmd.hostkey());
    const int idx = resolve_pdisk(tx, node_id, cmd);
    const TPDisk& pdisk = tx.state.base.pdisk(idx);
    const PDiskKey key = key_of(pdisk);

    // Proto3 cannot tell UNKNOWN and DECOMMIT_UNSET from "not given".
    std::optional<NSorvanBlobStorage::EDriveStatus> new_status;
    if (cmd.status() != NSorvanBlobStorage::UNKNOWN) new_status = cmd.status();
    std::optional<NSorvanBlobStorage::EDecommitStatus> new_decommit;
    if (cmd.decommitstatus() != NSorvanBlobStorage::DECOMMIT_UNSET) new_decommit = cmd.decommitstatus();

    // Only BROKEN changes whether the disk holds data, and so its groups'
    // health; other changes need not look at the slots at all.
    const bool health_changes =
        new_status && (*new_status == NSorvanBlobStorage::BROKEN) != (pdisk.drivestatus() == NSorvanBlobStorage::BROKEN);
    std::set<uint32_t> groups;
    if (health_changes)
        if (auto it = slot_index(tx).on_pdisk.find(key); it != slot_index(tx).on_pdisk.end())
            for (int slot : it->second.slots) groups.insert(tx.state.base.vslot(slot).groupid());

    // A BROKEN disk holds no data any more: its groups must survive that.
    if (health_changes && *new_status == NSorvanBlobStorage::BROKEN) {
        for (uint32_t group_id : groups) {
            const int group = find_group(tx, group_id);
            if (group < 0) continue;
            check_group_change(tx, tx.state.base.group(group),
                               [&](const Member& m) { return m.key.pdisk_key() == key; });
        }
    }
    set_drive_status(tx, idx, new_status, new_decommit);
    for (uint32_t group_id : groups) touch_group(tx, group_id);
    *status.add_drivestatus() = cmd;
}

}  // namespace sim::ctl
