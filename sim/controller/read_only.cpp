// SetVDiskReadOnly: a read-only VDisk serves reads but takes no writes, so
// its group counts it as not working.
#include "sim/controller/commands.h"
#include "sim/controller/group_status.h"
#include "sim/controller/lookup.h"
#include "sim/controller/vdisk_lookup.h"

namespace sim::ctl {

void run_set_vdisk_read_only(Tx& tx, const NSorvanBlobStorage::TSetVDiskReadOnly& cmd, TStatus&) {
    const int idx = find_slot_holding(tx, cmd.vslotid(), cmd.vdiskid());
    const TVSlot& slot = tx.state.base.vslot(idx);
    if (slot.readonly() == cmd.value()) return;
    const VSlotKey key = key_of(slot.vslotid());
    if (cmd.value()) {
        const int group = find_group(tx, slot.groupid());
        if (group < 0) fail(TStatus::kGroupNotFound, "Group not found GroupId# " + std::to_string(slot.groupid()));
        check_group_change(tx, tx.state.base.group(group), [&](const Member& m) { return m.key == key; }, true);
    }
    edit_vslot(tx, idx).set_readonly(cmd.value());
    touch_group(tx, slot.groupid());
}

}  // namespace sim::ctl
