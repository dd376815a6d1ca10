// ReassignGroupDisk: moves a VDisk to a PDisk of the controller's choice.
#include "sim/controller/commands.h"
#include "sim/controller/group_status.h"
#include "sim/controller/lookup.h"
#include "sim/controller/placement.h"
#include "sim/controller/settings.h"
#include "sim/controller/slot_lifecycle.h"
#include "sim/controller/vdisk_lookup.h"

namespace sim::ctl {

namespace {

// Moves one VDisk: the group and member are looked up, a target is chosen and the group checked,
// and then the generation is raised and the slot record rewritten in place. The explicit refusals
// and the group check come before the first edit. Slot and group records change inside the
// transaction, while node reports are changed in on_commit callbacks, so a rollback leaves them
// alone.
std::string fqdn_of(Tx& tx, uint32_t node_id) {
    const int idx = find_node(tx, node_id);
    return idx < 0 ? std::string() : tx.state.base.node(idx).hostkey().fqdn();
}

// Raises the group's generation once per transaction and tells every member
// (and its node) about it.
uint32_t raise_generation(Tx& tx, int group_idx) {
    const TGroup& group = tx.state.base.group(group_idx);
    // An entry here means that an earlier command of this transaction has already raised the
    // number. Two moves in a group at generation 1 thus end at 2, not 3.
    if (tx.generation_before.count(group.groupid())) return group.groupgeneration();
    const uint32_t generation = group.groupgeneration() + 1;
    // The old number has to be noted before the edit overwrites it.
    note_generation_raise(tx, group.groupid(), group.groupgeneration());
    edit_group(tx, group_idx).set_groupgeneration(generation);
    for (const auto& id : group.vslotid()) {
        const VSlotKey key = key_of(id);
        const int slot = find_vslot(tx, key);
        if (slot < 0) continue;
        TVSlot& edited = edit_vslot(tx, slot);
        edited.set_groupgeneration(generation);
        edited.mutable_vdiskmetrics()->mutable_vdiskid()->set_groupgeneration(generation);
        // The key is captured by value because the callback outlives this loop. Clearing the
        // generation a node reported itself lets the slot's new one show through; a stale 1 would
        // otherwise hide the 2.
        on_commit(tx, [key](ClusterState& state) {
            auto node = state.nodes.find(key.node);
            if (node == state.nodes.end()) return;
            auto it = node->second.vdisks.find({key.pdisk, key.vslot});
            if (it != node->second.vdisks.end()) it->second.group_generation.reset();
        });
    }
    return generation;
}

}  // namespace

void run_reassign_group_disk(Tx& tx, const NSorvanBlobStorage::TReassignGroupDisk& cmd, TStatus& status) {
    const int group_idx = find_group_for_vdisk(tx, cmd.groupid(), cmd.groupgeneration());
    const TGroup& group = tx.state.base.group(group_idx);
    if (!is_dynamic_group(group.groupid()))
        fail(TStatus::kGeneric, "Static group VDisks are not reassigned GroupId# " + std::to_string(group.groupid()));
    const int slot_idx = find_group_member(tx, group, cmd.failrealmidx(), cmd.faildomainidx(), cmd.vdiskidx());
    const TVSlot& slot = tx.state.base.vslot(slot_idx);
    // Kept as a separate key, since the slot's own id is overwritten further down while the old
    // place is still needed.
    const VSlotKey from = key_of(slot.vslotid());

    const int target_idx = choose_reassign_target(tx, group, slot);
    if (target_idx < 0)
        fail(TStatus::kGeneric, "Failed to reassign VDisk " + vdisk_text(slot) + " " + kNoGroupOptions);
    // The moving slot is treated as not working, which is why a second move in a group can be
    // refused while the first is still replicating.
    check_group_change(tx, group, [&](const Member& m) { return m.key == from; });

    const TPDisk& target = tx.state.base.pdisk(target_idx);
    const VSlotKey to{target.nodeid(), target.pdiskid(), next_vslot_id(tx, key_of(target))};
    // The old copy serves as a donor while the new one replicates; refresh()
    // drops it once that is done, so without replication time there is none.
    const bool keep_donor =
        donor_mode_enabled(tx.state.settings) && !cmd.suppressdonormode() && tx.options.replication_ms > 0;
    // Taken before the generation is raised, so the answer and the donor name the VDisk as it was,
    // for example at generation 1 while the moved one is at 2.
    const auto old_id = vdisk_id_of(slot);

    auto* item = status.add_reassigneditem();
    *item->mutable_vdiskid() = old_id;
    fill_vslot_id(*item->mutable_from(), from);
    fill_vslot_id(*item->mutable_to(), to);
    item->set_fromfqdn(fqdn_of(tx, from.node));
    if (const int p = find_pdisk(tx, from.pdisk_key()); p >= 0) item->set_frompath(tx.state.base.pdisk(p).path());
    item->set_tofqdn(fqdn_of(tx, to.node));
    item->set_topath(target.path());

    const uint32_t generation = raise_generation(tx, group_idx);
    TVSlot& moved = edit_vslot(tx, slot_idx);
    if (keep_donor) {
        // Donors from earlier moves stay in the list. The metrics copied below already carry the
        // raised generation, so their VDisk id is set back to the old one.
        auto* donor = moved.add_donors();
        *donor->mutable_vdiskid() = old_id;
        fill_vslot_id(*donor->mutable_vslotid(), from);
        *donor->mutable_vdiskmetrics() = moved.vdiskmetrics();
        *donor->mutable_vdiskmetrics()->mutable_vdiskid() = old_id;
    } else {
        // Without a new donor, earlier donors go as well. Their keys must be read before the list
        // is cleared.
        for (const auto& donor : moved.donors()) {
            const VSlotKey key = key_of(donor.vslotid());
            index_donor_dropped(tx, key);
            on_commit(tx, [key](ClusterState& state) { forget_vdisk(state, key); });
        }
        moved.clear_donors();
        on_commit(tx, [from](ClusterState& state) { forget_vdisk(state, from); });
    }
    fill_vslot_id(*moved.mutable_vslotid(), to);
    moved.set_groupgeneration(generation);
    moved.set_readonly(false);
    *moved.mutable_vdiskmetrics()->mutable_vdiskid() = vdisk_id_of(moved);
    *moved.mutable_vdiskmetrics()->mutable_vslotid() = moved.vslotid();
    start_slot_life(tx, moved, true);
    // The record keeps its position but changes its key, so the index needs the old one. With a
    // donor the old place remains taken; without one, the next command may use it.
    index_slot_moved(tx, slot_idx, from, keep_donor);

    TGroup& edited = edit_group(tx, group_idx);
    // Replacing the id in place keeps the member's position in the group's list.
    for (auto& id : *edited.mutable_vslotid())
        if (key_of(id) == from) fill_vslot_id(id, to);
    touch_group(tx, edited.groupid());
}

}  // namespace sim::ctl
