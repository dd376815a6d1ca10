// A record of the moments groups were beyond their failure model, that is
// had lost their data, so tests can tell whether anything they ran (a
// maintenance workload, say) ever pushed a group that far.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "sim/cluster_state.h"

namespace sim {

// Looks at every group with VDisks and records when one goes beyond its
// failure model and when it comes back. With `only_beyond` only groups now
// beyond are looked at: time alone (replication finishing) only mends.
void note_group_health(ClusterState& state, TimeMs now, bool only_beyond = false);

// Every group with VDisks: {"GroupId", "BeyondFailModel" (now),
// "EverBeyondFailModel", "BeyondAt" (ms of each fall), "RecoveredAt"}.
nlohmann::json health_history_json(const ClusterState& state);

// The scenario form: groups that ever were beyond, by id text.
nlohmann::json health_history_scenario(const ClusterState& state);
void load_health_history(ClusterState& state, const nlohmann::json& value);

}  // namespace sim
