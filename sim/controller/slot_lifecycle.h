// Life of a VSlot the controller creates or wipes: INIT_PENDING for the
// first quarter of the replication time, then REPLICATING (a new group has
// nothing to replicate), then READY. The node runtime carries the times, so
// node pages and the controller's record agree.
#pragma once

#include <string>

#include "sim/controller/transaction.h"

namespace sim::ctl {

// The node's runtime record, made (started with the simulation) if missing.
NodeRuntime& node_runtime(ClusterState& state, uint32_t node_id);
// The node no longer runs the VDisk of this slot.
void forget_vdisk(ClusterState& state, const VSlotKey& key);

// Status text at `now` of a slot with these times.
std::string status_at(const VDiskRuntime& runtime, TimeMs now);

// Starts the slot's life afresh at tx.now: sets Status and Ready, and queues
// the node runtime for the slot (any runtime overrides are dropped).
void start_slot_life(Tx& tx, TVSlot& slot, bool replicate);

// Creates a VSlot record for a VDisk of a group on the PDisk and starts its
// life. Returns its position.
int create_slot(Tx& tx, const TPDisk& pdisk, uint32_t group_id, uint32_t generation, uint32_t realm,
                uint32_t domain, uint32_t vdisk, const std::string& vdisk_kind, bool replicate);

// Advances slots whose times have come; returns true when anything changed.
bool advance_slots(Tx& tx);

}  // namespace sim::ctl
