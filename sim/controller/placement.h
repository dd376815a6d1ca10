// Where the controller puts VDisks: a new home for a moved VDisk, and the
// PDisks of a new group.
#pragma once

#include <vector>

#include "sim/controller/layout.h"
#include "sim/controller/transaction.h"

namespace sim::ctl {

// Text every placement failure carries.
inline constexpr const char* kNoGroupOptions = "Error# failed to allocate group: no group options";

// The PDisk may take one more slot: ACTIVE, not being decommitted, within its
// slot limit (unless IgnoreVSlotQuotaCheck) and, with
// SettleOnlyOnOperationalDisks, reported working by its node.
bool can_take_slot(Tx& tx, const TPDisk& pdisk);

// The least used PDisk that can take the VDisk at `moved` (a member of the
// group) while keeping the group's fail realms and fail domains apart;
// -1 when there is none.
int choose_reassign_target(Tx& tx, const TGroup& group, const TVSlot& moved);

// PDisks for a new group of the pool, ordered by fail realm, fail domain and
// VDisk: the least used fail domains that satisfy the pool's shape. Empty
// when the pool's PDisks cannot hold one more group.
std::vector<int> allocate_group(Tx& tx, const TPool& pool, const GroupShape& shape);

// PDisks of the pool that could take one more slot now.
uint32_t count_usable_pdisks(Tx& tx, const TPool& pool);

}  // namespace sim::ctl
