// Scenario files: the cluster state as JSON, for tests to start from.
//
//   {
//     "base_config":   TBaseConfig (protobuf JSON mapping, schema field names),
//     "storage_pools": [TDefineStoragePool, ...],
//     "settings":      TUpdateSettings,
//     "nodes": { "<NodeId>": { "start_time": ms, "pdisk_states": {"<PDiskId>": "Normal"},
//                              "vdisks": {"<PDiskId>:<VSlotId>": {"VDiskState": "OK",
//                                         "Replicated": true, "GroupGeneration": 1}},
//                              "missing": false } },
//     "tablets": [ {"TabletId": "72075186224037888", "Type": "Hive", "State": "Active",
//                   "Leader": true, "Generation": 1, "NodeId": 1} ],
//     "group_down": { "<GroupId>": {"Down": true, "PersistedDown": false} },
//     "health_history": { "<GroupId>": {"BeyondFailModel": false, "BeyondAt": [ms, ...],
//                                       "RecoveredAt": [ms, ...]} },
//     "original_hosts": { "<NodeId>": "host name in the captured cluster" }
//   }
//
// Only "base_config" is required. What is left out is derived from it: pools
// from the dynamic groups, default settings and tablets, a group's VSlot list
// from the VSlots that name it, and node runtime from the slots' status.
#pragma once

#include <string>

#include "sim/cluster_state.h"

namespace sim {

// Throws std::invalid_argument with the reason when the text is not a
// valid scenario.
ClusterState load_scenario_text(const std::string& json_text);
ClusterState load_scenario_file(const std::string& path);

std::string dump_scenario_text(const ClusterState& state);
void dump_scenario_file(const ClusterState& state, const std::string& path);

}  // namespace sim
