// DropDonorDisk: forgets an old copy of a moved VDisk.
#include "sim/controller/commands.h"
#include "sim/controller/lookup.h"
#include "sim/controller/slot_lifecycle.h"

namespace sim::ctl {

// Finds the VSlot record that lists the donor through the donor index, checks that the command
// names the same VDisk, and removes that entry from both the record's list and the index. The two
// must change together, because a later command of the same transaction consults the index first.
// Forgetting the VDisk itself waits for the commit, since the transaction may still be refused or
// rolled back.
void run_drop_donor_disk(Tx& tx, const NSorvanBlobStorage::TDropDonorDisk& cmd, TStatus&) {
    const VSlotKey key = key_of(cmd.vslotid());
    const auto& owners = slot_index(tx).donor_owner;
    auto owner = owners.find(key);
    if (owner == owners.end()) {
        // A slot that exists but is nobody's donor gets its own reason, so the caller can tell it
        // from an unknown slot.
        if (find_vslot(tx, key) >= 0) fail(TStatus::kDiskIsNotDonor, "VSlot is not a donor VSlotId# " + to_text(key));
        fail(TStatus::kVSlotNotFound, "VSlot not found VSlotId# " + to_text(key));
    }
    const int idx = owner->second;
    const TVSlot& slot = tx.state.base.vslot(idx);
    int pos = 0;
    while (pos < slot.donors_size() && key_of(slot.donors(pos).vslotid()) != key) ++pos;
    const auto& donor_id = slot.donors(pos).vdiskid();
    const auto& named = cmd.vdiskid();
    if (named.groupid() != donor_id.groupid() || named.groupgeneration() != donor_id.groupgeneration() ||
        named.ring() != donor_id.ring() || named.domain() != donor_id.domain() || named.vdisk() != donor_id.vdisk())
        fail(TStatus::kVDiskIdIncorrect, "VDiskId mismatch VSlotId# " + to_text(key) + " VDiskId# " +
                                             vdisk_text(named) + " Expected# " + vdisk_text(donor_id));
    edit_vslot(tx, idx).mutable_donors()->DeleteSubrange(pos, 1);
    index_donor_dropped(tx, key);
    on_commit(tx, [key](ClusterState& state) { forget_vdisk(state, key); });
}

}  // namespace sim::ctl
