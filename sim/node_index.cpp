/*
 * Builds and caches the positions of each node's records, and looks up nodes and slots in them. A
 * lookup through node_index() compares the state's fingerprint with the cached one and rebuilds
 * the whole index when they differ.
 */
#include "sim/node_index.h"

#include <algorithm>

#include "sim/cluster_state.h"

namespace sim {

namespace {

// Counts don't show a record edited in place, so readers must still check what they find at a
// position.
auto fingerprint(const ClusterState& state) {
    const auto& base = state.base;
    return std::make_tuple(state.config_tx_seq_no, base.node_size(), base.pdisk_size(), base.vslot_size(),
                           base.group_size(), state.tablets.size(), state.nodes.size());
}

}  // namespace

const NodeIndex::Node* NodeIndex::node(uint32_t id) const {
    auto it = nodes.find(id);
    return it == nodes.end() ? nullptr : &it->second;
}

std::optional<int> NodeIndex::vslot(const ClusterState& state, uint32_t node_id, uint32_t pdisk, uint32_t slot) const {
    const Node* at = node(node_id);
    if (!at) return std::nullopt;
    for (int pos : at->vslots) {
        if (pos >= state.base.vslot_size()) continue;
        const auto& id = state.base.vslot(pos).vslotid();
        if (id.nodeid() == node_id && id.pdiskid() == pdisk && id.vslotid() == slot) return pos;
    }
    return std::nullopt;
}

// Replaces the cache even though the state is const, so calls on one state must not overlap. The
// reference holds until the next rebuild.
const NodeIndex& node_index(const ClusterState& state) {
    auto& cached = state.node_index.index_;
    const auto from = fingerprint(state);
    if (cached && cached->built_from == from) return *cached;

    auto index = std::make_shared<NodeIndex>();
    index->built_from = from;
    const auto& base = state.base;
    for (int i = 0; i < base.node_size(); ++i) {
        const auto& node = base.node(i);
        auto& entry = index->nodes[node.nodeid()];
        // The first record wins when a node id occurs twice.
        if (entry.record < 0) entry.record = i;
        const auto [it, added] = index->by_address.emplace(node.hostkey().fqdn(), node.nodeid());
        if (!added && node.nodeid() < it->second) it->second = node.nodeid();
    }
    // Gives nodes known from runtime data alone an entry with record -1. This must come before the
    // loops below, which skip nodes without an entry.
    for (const auto& [id, runtime] : state.nodes) index->nodes[id];
    for (int i = 0; i < base.pdisk_size(); ++i) {
        const uint32_t node = base.pdisk(i).nodeid();
        auto it = index->nodes.find(node);
        if (it != index->nodes.end()) it->second.pdisks.push_back(i);
    }
    for (int i = 0; i < base.vslot_size(); ++i) {
        const auto& slot = base.vslot(i);
        if (auto it = index->nodes.find(slot.vslotid().nodeid()); it != index->nodes.end())
            it->second.vslots.push_back(i);
        for (const auto& donor : slot.donors()) {
            auto it = index->nodes.find(donor.vslotid().nodeid());
            // Slots are visited in ascending order, so comparing with the last position is enough
            // to list a slot with two donors on this node once.
            if (it != index->nodes.end() && (it->second.donors.empty() || it->second.donors.back() != i))
                it->second.donors.push_back(i);
        }
    }
    for (size_t i = 0; i < state.tablets.size(); ++i) {
        auto it = index->nodes.find(state.tablets[i].node_id);
        if (it != index->nodes.end()) it->second.tablets.push_back(static_cast<int>(i));
    }
    for (int i = 0; i < base.group_size(); ++i) index->groups.emplace(base.group(i).groupid(), i);
    index->node_ids.reserve(index->nodes.size());
    for (const auto& [id, node] : index->nodes) index->node_ids.push_back(id);
    std::sort(index->node_ids.begin(), index->node_ids.end());
    cached = std::move(index);
    return *cached;
}

}  // namespace sim
