// Builds a consistent cluster from a few shape parameters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/cluster_state.h"
#include "sim/options.h"

namespace sim {

// Loopback address of a generated node: 127.0.1.1 for node 1 up to
// 127.0.1.254, then 127.0.2.1 and so on (127.0.0.1 stays free for callers
// that address the cluster as a whole).
std::string node_address(uint32_t node_id);

// Group shape of an erasure species: the levels are those of the location
// (10 data centre, 20 room, 30 rack, 40 unit, 254 node). Throws
// std::invalid_argument for an unknown species.
NSorvanBlobStorage::TGroupGeometry species_geometry(const std::string& species);

// Settings of a fresh cluster: one element in each list.
NSorvanBlobStorage::TUpdateSettings default_settings(uint32_t max_slots, bool donor_mode);

// The controller, a few system tablets and data tablets (the last of them a
// blob depot), dealt over the nodes in turn.
std::vector<Tablet> default_tablets(const std::vector<uint32_t>& node_ids, uint32_t data_tablets);

// The cluster: nodes spread over data centres and racks, PDisks, static
// groups, the pools' groups placed one VDisk per fail domain with the load
// spread evenly, tablets and settings. Throws std::invalid_argument when
// the pools do not fit.
ClusterState generate_cluster(const GeneratorOptions& options);

}  // namespace sim
