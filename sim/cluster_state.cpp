/*
 * Fills the gaps in a simulated cluster's state and answers lookups on it. complete_runtime()
 * writes missing node records into the state, while the effective_* functions leave it alone and
 * work out a default at the time of reading, with explicit runtime values taking precedence. None
 * of these functions locks, so callers sharing a state must hold its mutex.
 */
#include "sim/cluster_state.h"

#include <chrono>
#include <set>

namespace sim {

TimeMs now_ms() {
    using namespace std::chrono;
    return static_cast<TimeMs>(
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void complete_runtime(ClusterState& state) {
    // Zero means "not set" here and for start_time. This has to come first, as the loops below
    // copy sim_start into the nodes.
    if (state.sim_start == 0) state.sim_start = now_ms();
    for (const auto& node : state.base.node()) {
        auto& runtime = state.nodes[node.nodeid()];
        if (runtime.start_time == 0) runtime.start_time = state.sim_start;
    }
    // Nodes that only hold PDisks (no TNode record) still report.
    for (const auto& pdisk : state.base.pdisk()) {
        auto& runtime = state.nodes[pdisk.nodeid()];
        if (runtime.start_time == 0) runtime.start_time = state.sim_start;
    }
}

std::optional<uint32_t> node_for_address(const ClusterState& state, const std::string& address) {
    const auto& by_address = node_index(state).by_address;
    const auto it = by_address.find(address);
    if (it == by_address.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> node_addresses(const ClusterState& state) {
    // The map sorts by node id, and emplace keeps the first record of a repeated id. With nodes 3
    // "b", 1 "a" and 2 "a" the result is "a", "b"; empty names are skipped.
    std::map<uint32_t, std::string> by_id;
    for (const auto& node : state.base.node()) by_id.emplace(node.nodeid(), node.hostkey().fqdn());
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& [id, fqdn] : by_id) {
        if (!fqdn.empty() && seen.insert(fqdn).second) out.push_back(fqdn);
    }
    return out;
}

EffectiveVDisk effective_vdisk(const NSorvanBlobStorage::TBaseConfig::TVSlot& slot,
                               const VDiskRuntime* runtime) {
    EffectiveVDisk out;
    const std::string& status = slot.status();
    if (status == "READY") {
        out.vdisk_state = "OK";
        out.replicated = true;
    } else if (status == "REPLICATING") {
        out.vdisk_state = "OK";
    } else if (status == "INIT_PENDING") {
        out.vdisk_state = "Initial";
    } else if (status == "ERROR") {
        out.vdisk_state = "PDiskError";
    } else {
        // The controller does not know the state; the node still runs it.
        out.vdisk_state = "OK";
    }
    out.group_generation = slot.groupgeneration();
    // Each set member overrides its default on its own. A REPLICATING slot whose runtime sets only
    // replicated = true gives "OK", replicated, with the slot's own generation.
    if (runtime) {
        if (runtime->vdisk_state) out.vdisk_state = *runtime->vdisk_state;
        if (runtime->replicated) out.replicated = *runtime->replicated;
        if (runtime->group_generation) out.group_generation = *runtime->group_generation;
    }
    return out;
}

std::string effective_pdisk_state(const NodeRuntime* node, uint32_t pdisk_id) {
    // A null node, or a disk without an entry, falls through to the default.
    if (node) {
        auto it = node->pdisk_states.find(pdisk_id);
        if (it != node->pdisk_states.end()) return it->second;
    }
    return "Normal";
}

}  // namespace sim
