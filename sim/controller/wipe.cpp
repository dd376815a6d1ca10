// WipeVDisk: the VDisk loses its data and replicates it again from its group.
#include "sim/controller/commands.h"
#include "sim/controller/group_status.h"
#include "sim/controller/lookup.h"
#include "sim/controller/slot_lifecycle.h"
#include "sim/controller/vdisk_lookup.h"

namespace sim::ctl {

// The lookups and check_group_change come before the first edit, so a wipe refused by them leaves
// the slot as it was. The predicate picks the one member whose key is that of the slot to wipe.
void run_wipe_vdisk(Tx& tx, const NSorvanBlobStorage::TWipeVDisk& cmd, TStatus& status) {
    const int idx = find_slot_holding(tx, cmd.vslotid(), cmd.vdiskid());
    const TVSlot& slot = tx.state.base.vslot(idx);
    const VSlotKey key = key_of(slot.vslotid());
    const int group = find_group(tx, slot.groupid());
    if (group < 0) fail(TStatus::kGroupNotFound, "Group not found GroupId# " + std::to_string(slot.groupid()));
    check_group_change(tx, tx.state.base.group(group), [&](const Member& m) { return m.key == key; }, true);

    // From here on the slot is changed through the writable reference that edit_vslot gives.
    TVSlot& wiped = edit_vslot(tx, idx);
    start_slot_life(tx, wiped, true);
    touch_group(tx, wiped.groupid());
    *status.add_wipevdisk() = cmd;
}

}  // namespace sim::ctl
