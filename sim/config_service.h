// The storage controller's request channel as the servers see it: one
// TConfigRequest in, one TConfigResponse out, under the state's lock.
#pragma once

#include "proto/blobstorage_config.pb.h"
#include "sim/cluster_state.h"
#include "sim/controller/controller.h"

namespace sim {

NSorvanBlobStorage::TConfigResponse handle_config_request(SharedState& shared,
                                                          const NSorvanBlobStorage::TConfigRequest& request,
                                                          const ControllerOptions& options);

// Moves time-driven state (replication, virtual group steps) up to `now`;
// called under the lock before a page reads the state.
void refresh_state(ClusterState& state, const ControllerOptions& options, TimeMs now);

}  // namespace sim
