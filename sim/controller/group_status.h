// Group health as the controller sees it, and the checks that keep a change
// from breaking a group's failure model or leaving it degraded.
#pragma once

#include <functional>
#include <vector>

#include "sim/controller/fail_model.h"
#include "sim/controller/transaction.h"

namespace sim::ctl {

struct Member {
    int slot = -1;         // position of the VSlot record
    VSlotKey key;
    uint32_t realm = 0;
    uint32_t domain = 0;
    bool pdisk_ok = true;   // the PDisk holds data: not BROKEN, not failed on its node
    bool ready = true;      // the VDisk is ready
    bool read_only = false; // it keeps its data but takes no writes
};

// The VDisk is READY (or, when the controller has no status, its node reports
// it working and replicated).
bool slot_is_ready(const ClusterState& state, const TVSlot& slot);
bool pdisk_holds_data(const ClusterState& state, const TPDisk& pdisk);

std::vector<Member> group_members(Tx& tx, const TGroup& group);

// Current health counting slot states (operating: a read-only VDisk counts
// as not working) or only disk states (expected).
Health operating_health(const TGroup& group, const std::vector<Member>& members);
Health expected_health(const TGroup& group, const std::vector<Member>& members);

// Refuses the change unless its flags allow it: kMayLoseData when the group
// would newly lose data (read-only VDisks still hold theirs),
// kMayGetDegraded when its health would fall to DEGRADED or below.
// `fails_after` tells which members stop working with the change. With
// `refuse_disintegrated`, a group that already lost data is refused too
// unless IgnoreDisintegratedGroupsChecks.
void check_group_change(Tx& tx, const TGroup& group, const std::function<bool(const Member&)>& fails_after,
                        bool refuse_disintegrated = false);

void touch_group(Tx& tx, uint32_t group_id);
// Brings OperatingStatus, ExpectedStatus and SeenOperational of the touched
// groups up to date (journaled) and forgets them.
void update_touched_groups(Tx& tx);

}  // namespace sim::ctl
