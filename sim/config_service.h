// The storage controller's request channel as the servers see it: one
// TConfigRequest in, one TConfigResponse out, under the state's lock.
#pragma once

#include <cstdint>

#include "proto/blobstorage_config.pb.h"
#include "sim/cluster_state.h"

namespace sim {

struct ConfigServiceOptions {
    uint64_t replication_ms = 0;
};

NSorvanBlobStorage::TConfigResponse handle_config_request(SharedState& shared,
                                                          const NSorvanBlobStorage::TConfigRequest& request,
                                                          const ConfigServiceOptions& options);

// Moves time-driven state (replication, virtual group steps) up to `now`;
// called under the lock before a page reads the state.
void refresh_state(ClusterState& state, TimeMs now);

// Answers the read commands (QueryBaseConfig, ReadStoragePool, ReadSettings)
// and refuses every other one; nothing is changed.
NSorvanBlobStorage::TConfigResponse answer_read_only(const ClusterState& state,
                                                     const NSorvanBlobStorage::TConfigRequest& request);

}  // namespace sim
