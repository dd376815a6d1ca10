/*
 * Turns the group, position or slot named by a command into a record position, or throws the
 * matching refusal through fail. A generation counts as correct if it is current or is the one the
 * group had before this transaction raised it. That lets several commands in one request use ids
 * taken before the request began.
 */
#include "sim/controller/vdisk_lookup.h"

#include "sim/controller/lookup.h"

namespace sim::ctl {

namespace {

// After a raise from 1 to 2 in this transaction both 1 and 2 match; for a group not raised here
// only the current generation does.
bool generation_matches(Tx& tx, uint32_t group_id, uint32_t named, uint32_t current) {
    if (named == current) return true;
    auto it = tx.generation_before.find(group_id);
    return it != tx.generation_before.end() && it->second == named;
}

}  // namespace

int find_group_for_vdisk(Tx& tx, uint32_t group_id, uint32_t generation) {
    const int idx = find_group(tx, group_id);
    if (idx < 0) fail(TStatus::kGroupNotFound, "Group not found GroupId# " + std::to_string(group_id));
    const uint32_t current = tx.state.base.group(idx).groupgeneration();
    if (!generation_matches(tx, group_id, generation, current))
        fail(TStatus::kVDiskIdIncorrect, "Group generation mismatch GroupId# " + std::to_string(group_id) +
                                             " GroupGeneration# " + std::to_string(generation) +
                                             " Expected# " + std::to_string(current));
    return idx;
}

int find_group_member(Tx& tx, const TGroup& group, uint32_t realm, uint32_t domain, uint32_t vdisk) {
    for (const auto& id : group.vslotid()) {
        const int idx = find_vslot(tx, key_of(id));
        // A slot id with no record is passed over, so it ends in the refusal below unless another
        // slot matches.
        if (idx < 0) continue;
        const TVSlot& slot = tx.state.base.vslot(idx);
        if (slot.failrealmidx() == realm && slot.faildomainidx() == domain && slot.vdiskidx() == vdisk) return idx;
    }
    // fail does not return, so no value is needed after the loop.
    fail(TStatus::kVDiskIdIncorrect,
         "VDisk not found VDiskId# " + vdisk_text(group.groupid(), group.groupgeneration(), realm, domain, vdisk));
}

bool same_vdisk(Tx& tx, const NSorvanBlobStorage::TVDiskID& named, const NSorvanBlobStorage::TVDiskID& actual) {
    return named.groupid() == actual.groupid() &&
           generation_matches(tx, actual.groupid(), named.groupgeneration(), actual.groupgeneration()) &&
           named.ring() == actual.ring() && named.domain() == actual.domain() && named.vdisk() == actual.vdisk();
}

int find_slot_holding(Tx& tx, const NSorvanBlobStorage::TVSlotId& slot_id, const NSorvanBlobStorage::TVDiskID& vdisk) {
    const VSlotKey key = key_of(slot_id);
    const int idx = find_vslot(tx, key);
    // Existence is checked first, so a missing slot and a slot holding another VDisk give
    // different reasons.
    if (idx < 0) fail(TStatus::kVSlotNotFound, "VSlot not found VSlotId# " + to_text(key));
    const TVSlot& slot = tx.state.base.vslot(idx);
    if (!same_vdisk(tx, vdisk, vdisk_id_of(slot)))
        fail(TStatus::kVDiskIdIncorrect, "VDiskId mismatch VSlotId# " + to_text(key) + " VDiskId# " +
                                             vdisk_text(vdisk) + " Expected# " + vdisk_text(slot));
    return idx;
}

}  // namespace sim::ctl
