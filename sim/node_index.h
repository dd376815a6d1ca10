// Where each node's records lie in the configuration, so that a page of a
// few nodes reads those nodes' records instead of every record of the
// cluster. Built on first use and kept until a transaction, a record added
// or removed, or a new state makes it stale; positions are checked where
// they are read, so a stale entry is skipped, never misread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "proto/blobstorage_config.pb.h"

namespace sim {

struct ClusterState;

struct NodeIndex {
    struct Node {
        int record = -1;            // position in base.node(), or -1
        std::vector<int> pdisks;    // positions in base.pdisk()
        std::vector<int> vslots;    // positions in base.vslot()
        std::vector<int> donors;    // positions in base.vslot() of slots with a donor here
        std::vector<int> tablets;   // positions in state.tablets
    };
    std::unordered_map<uint32_t, Node> nodes;
    std::vector<uint32_t> node_ids;                          // every node, ascending
    std::unordered_map<std::string, uint32_t> by_address;    // lowest node id of an address
    std::unordered_map<uint32_t, int> groups;                // GroupId -> position in base.group()

    // What the index was built from; any change makes it stale.
    std::tuple<uint64_t, int, int, int, int, size_t, size_t> built_from;

    const Node* node(uint32_t id) const;
    // Position in base.vslot() of one of a node's slots.
    std::optional<int> vslot(const ClusterState& state, uint32_t node, uint32_t pdisk, uint32_t slot) const;
};

// The index of `state`, built now when it is missing or stale.
const NodeIndex& node_index(const ClusterState& state);

// Holds a state's index; a copy of a state starts without one.
class NodeIndexCache {
public:
    NodeIndexCache() = default;
    NodeIndexCache(const NodeIndexCache&) {}
    NodeIndexCache& operator=(const NodeIndexCache&) {
        index_.reset();
        return *this;
    }
    NodeIndexCache(NodeIndexCache&&) noexcept {}
    NodeIndexCache& operator=(NodeIndexCache&&) noexcept {
        index_.reset();
        return *this;
    }

private:
    friend const NodeIndex& node_index(const ClusterState& state);
    std::shared_ptr<NodeIndex> index_;
};

}  // namespace sim
