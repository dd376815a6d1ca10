// Resolving the VDisk a command names, with the refusals that go with it.
#pragma once

#include "sim/controller/transaction.h"

namespace sim::ctl {

// The group, checking that the generation is the current one (or the one
// the group had before this transaction raised it). Refuses with
// kGroupNotFound or kVDiskIdIncorrect.
int find_group_for_vdisk(Tx& tx, uint32_t group_id, uint32_t generation);

// The group's VSlot at (realm, domain, vdisk); refuses with kVDiskIdIncorrect.
int find_group_member(Tx& tx, const TGroup& group, uint32_t realm, uint32_t domain, uint32_t vdisk);

// The VSlot record of the slot id, checking that it holds the VDisk named
// by the id. Refuses with kVSlotNotFound or kVDiskIdIncorrect.
int find_slot_holding(Tx& tx, const NSorvanBlobStorage::TVSlotId& slot_id, const NSorvanBlobStorage::TVDiskID& vdisk);

// Whether the VDisk id names this VDisk, accepting the generation the group
// had before this transaction raised it.
bool same_vdisk(Tx& tx, const NSorvanBlobStorage::TVDiskID& named, const NSorvanBlobStorage::TVDiskID& actual);

}  // namespace sim::ctl
