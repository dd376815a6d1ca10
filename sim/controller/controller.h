// The simulated storage controller: evaluates configuration requests as
// transactions on a ClusterState and moves time-driven state forward.
#pragma once

#include <cstdint>

#include "proto/blobstorage_config.pb.h"
#include "sim/cluster_state.h"

namespace sim {

struct ControllerOptions {
    // How long a new, moved or wiped VDisk takes before it is READY: the
    // first quarter it is INIT_PENDING, the rest REPLICATING. 0 = at once.
    TimeMs replication_ms = 0;
    // Time between the steps of a virtual group's creation or decommit.
    TimeMs virtual_group_step_ms = 1000;
    // Slot limit of a PDisk without ExpectedSlotCount when the settings hold
    // no DefaultMaxSlots.
    uint32_t default_max_slots = 16;
    // Every request that would change the state is refused after its
    // commands were evaluated, as by a controller that lost a race with
    // another change; rolled-back requests answer as usual.
    bool refuse_commits = false;
};

// Evaluates the commands of the request in order as one transaction. The
// state changes only when every command succeeds and Rollback is not set;
// the response holds one status per command either way. Calls refresh()
// first, so time-driven changes up to `now` are seen by the commands.
NSorvanBlobStorage::TConfigResponse execute_config_request(
    ClusterState& state, const NSorvanBlobStorage::TConfigRequest& request,
    const ControllerOptions& options, TimeMs now);

// Applies what has become due by `now`: slots finishing initialisation or
// replication (donors of a replicated slot are dropped), virtual groups
// advancing their creation or decommit, and the group statuses that follow.
// Cheap when nothing is due.
void refresh(ClusterState& state, const ControllerOptions& options, TimeMs now);

// Recomputes OperatingStatus and ExpectedStatus of every group from its
// slots, its PDisks and the nodes' PDisk states; for use after a scenario is
// loaded or node runtime changes outside the controller.
void recompute_group_statuses(ClusterState& state);

}  // namespace sim
