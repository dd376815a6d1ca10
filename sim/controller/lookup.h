// Finding configuration records by id within a transaction, and keeping the
// slot tables current as slots are added, moved and dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/controller/transaction.h"

namespace sim::ctl {

const PDiskIndex& pdisk_index(Tx& tx);
const SlotIndex& slot_index(Tx& tx);
const GroupIndex& group_index(Tx& tx);
const NodeIndex& node_index(Tx& tx);

// Positions of records, or -1.
int find_pdisk(Tx& tx, const PDiskKey& key);
int find_vslot(Tx& tx, const VSlotKey& key);
int find_group(Tx& tx, uint32_t group_id);
int find_node(Tx& tx, uint32_t node_id);

// Slots counted against a PDisk's limit: static slots, slots of dynamic
// groups and donors.
uint32_t used_slots(Tx& tx, const TPDisk& pdisk);
// ExpectedSlotCount, or the cluster default when it is 0.
uint32_t slot_limit(Tx& tx, const TPDisk& pdisk);
// A VSlotId not yet used on the PDisk.
uint32_t next_vslot_id(Tx& tx, const PDiskKey& pdisk);
// The id the next new group gets.
uint32_t next_group_id(Tx& tx);

// Positions of the group's VSlot records in the order of its VSlotId list.
std::vector<int> group_slots(Tx& tx, const TGroup& group);

// Slot table upkeep after changes made through the journal.
void index_slot_added(Tx& tx, int idx);
void index_slot_moved(Tx& tx, int idx, const VSlotKey& from, bool from_became_donor);
void index_donor_dropped(Tx& tx, const VSlotKey& donor);
void index_pdisk_added(Tx& tx, int idx);
void index_group_added(Tx& tx, int idx);

}  // namespace sim::ctl
