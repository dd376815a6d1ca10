// Restarting a simulated node, as the process killer on a real host would:
// the node starts again with a new start time and its VDisks come back
// through initialisation and replication.
#pragma once

#include <cstdint>

#include "sim/cluster_state.h"
#include "sim/controller/controller.h"
#include "sim/node_pages.h"

namespace sim {

// Every VSlot of the node restarts its life (not OK, then OK and not
// replicated, for options.replication_ms in all, then READY) and the node's
// StartTime becomes `now` (later than the one before in any case).
void restart_node(ClusterState& state, const ControllerOptions& options, uint32_t node_id, TimeMs now);

// Test hook "sim/restart", POST: restarts the node that answers at the
// address (or the node named by node_id=N). Answers {"NodeId", "StartTime"}.
PageResult restart_page(ClusterState& state, const ControllerOptions& options, std::optional<uint32_t> answering_node,
                        const Params& params, TimeMs now);

}  // namespace sim
