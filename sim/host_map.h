// Where each node of a copied cluster answers: a loopback address of its
// own, with the host name it had in the cluster it was copied from.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>

#include "sim/cluster_state.h"

namespace sim {

// NodeId -> address in the copy, for nodes listed by NodeId -> host name.
// A node whose host is already a loopback address keeps it; every other
// node gets the next free address counting up from 127.1.0.1, never one a
// kept node uses, never 127.0.0.1 and never one ending in .0 or .255.
// Throws std::invalid_argument when the loopback range runs out.
std::map<uint32_t, std::string> loopback_addresses(const std::map<uint32_t, std::string>& hosts);

// Gives every node of `state` its loopback address and notes the original
// host name in state.original_hosts for each node that moved.
void map_nodes_to_loopback(ClusterState& state);

// One line per node, in NodeId order: "node 3: 127.1.0.3 (was db-3.example)"
// for a node that moved, "node 3: 127.0.1.3" for one that kept its address.
void print_host_map(std::ostream& out, const ClusterState& state);

}  // namespace sim
