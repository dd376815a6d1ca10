#pragma once

// The storage layout as a linked object graph built from one snapshot:
// nodes own PDisks, PDisks own VSlots, VSlots know their group and donors,
// groups know their VSlots in slot order and their storage pool.

#include <memory>
#include <vector>

#include "lib/bs_layout/layout_entities.h"
#include "lib/bs_layout/layout_ids.h"
#include "lib/common/ordered_map.h"
#include "lib/common/snapshot.h"

namespace vantel::bs_layout {

// Every node that holds a PDisk.
struct StorageNodes {};

class BlobStorageLayout {
public:
    // From a fresh snapshot of the controller (never the cached one).
    BlobStorageLayout();
    // Throws a general error when a record refers to an entity the snapshot
    // lacks (a PDisk on an unknown node, a VSlot or donor on an unknown
    // PDisk, a group with an unknown VSlot, a group in an unknown pool).
    explicit BlobStorageLayout(const Snapshot& snapshot);

    // Fills node_mon_endpoint of the given nodes (every node without
    // arguments) that still lack one; nodes that have one are not asked.
    void fetch_node_mon_endpoints();
    void fetch_node_mon_endpoints(StorageNodes);
    void fetch_node_mon_endpoints(const std::vector<NodeId>& nodes);

    // Each map keeps the snapshot's order; donor slots follow the regular ones.
    OrderedMap<NodeId, std::unique_ptr<Node>> nodes;
    OrderedMap<PDiskId, std::unique_ptr<PDisk>> pdisks;
    OrderedMap<VSlotId, std::unique_ptr<VSlot>> vslots;
    OrderedMap<GroupId, std::unique_ptr<Group>> groups;
    OrderedMap<StoragePoolId, std::unique_ptr<StoragePool>> storage_pools;
};

}  // namespace vantel::bs_layout
