/*
 * Turns the flat records of a snapshot into linked entities and fills in monitoring endpoints on
 * request. The constructor builds targets before the records that refer to them: nodes, PDisks,
 * regular VSlots, donors and groups, then pools, to which groups are linked last. A missing target
 * throws. The maps own the entities through unique_ptr, while links are raw pointers to the heap
 * objects, so moving a unique_ptr into a map does not break them.
 */
#include "lib/bs_layout/blob_storage_layout.h"

#include <cstdint>

#include "lib/commands/errors.h"
#include "lib/common/node_monitoring.h"

namespace vantel::bs_layout {

namespace {

using NSorvanBlobStorage::TBaseConfig;

// Returns the entity itself rather than the map's unique_ptr. The referrer text opens the error
// message, as in "PDisk 9:1 refers to unknown node 9".
template <class Entity, class Id>
Entity& lookup(OrderedMap<Id, std::unique_ptr<Entity>>& map, const Id& id, const std::string& referrer,
               const char* kind) {
    if (auto* entity = map.find(id)) {
        return **entity;
    }
    throw GeneralError(referrer + " refers to unknown " + kind + " " + id.text());
}

// The slot record a donor is known by: its own slot, the acceptor's VDisk
// position as the donor records it, and its own metrics.
TBaseConfig::TVSlot donor_record(const TBaseConfig::TVSlot::TDonorDisk& donor) {
    // Kind and status stay unset, so a VSlot built from this record has no status.
    TBaseConfig::TVSlot record;
    *record.mutable_vslotid() = donor.vslotid();
    record.set_groupid(donor.vdiskid().groupid());
    record.set_groupgeneration(donor.vdiskid().groupgeneration());
    record.set_failrealmidx(donor.vdiskid().ring());
    record.set_faildomainidx(donor.vdiskid().domain());
    record.set_vdiskidx(donor.vdiskid().vdisk());
    *record.mutable_vdiskmetrics() = donor.vdiskmetrics();
    return record;
}

}  // namespace

BlobStorageLayout::BlobStorageLayout() : BlobStorageLayout(*fetch_base_config_and_storage_pools()) {}

BlobStorageLayout::BlobStorageLayout(const Snapshot& snapshot) {
    const TBaseConfig& base = snapshot.BaseConfig;
    for (const auto& record : base.node()) {
        auto node = std::make_unique<Node>(record);
        // The id is read before the move: argument evaluation order is unspecified, so node->id()
        // inside the insert call could meet a moved-from pointer.
        const NodeId id = node->id();
        nodes.insert(id, std::move(node));
    }
    for (const auto& record : base.pdisk()) {
        const PDiskId id(NodeId(record.nodeid()), record.pdiskid());
        Node& node = lookup(nodes, id.node_id(), "PDisk " + id.text(), "node");
        pdisks.insert(id, std::make_unique<PDisk>(record, node));
    }
    std::vector<VSlot*> regular;
    regular.reserve(base.vslot_size());
    for (const auto& record : base.vslot()) {
        const VSlotId id = VSlotId::from_proto(record.vslotid());
        PDisk& pdisk = lookup(pdisks, id.pdisk_id(), "VSlot " + id.text(), "PDisk");
        auto vslot = std::make_unique<VSlot>(record, pdisk);
        regular.push_back(vslot.get());
        vslots.insert(id, std::move(vslot));
    }
    std::vector<std::unique_ptr<VSlot>> donors;
    for (VSlot* acceptor : regular) {
        for (const auto& donor : acceptor->base.donors()) {
            const VSlotId id = VSlotId::from_proto(donor.vslotid());
            PDisk& pdisk = lookup(pdisks, id.pdisk_id(), "Donor VSlot " + id.text(), "PDisk");
            auto vslot = std::make_unique<VSlot>(donor_record(donor), pdisk);
            // The link goes both ways: a set acceptor marks this slot as a donor, and the
            // acceptor's set supplies its donor count.
            vslot->acceptor = acceptor;
            acceptor->donors.insert(vslot.get());
            donors.push_back(std::move(vslot));
        }
    }
    for (auto& donor : donors) {
        const VSlotId id = donor->id();
        vslots.insert(id, std::move(donor));
    }
    for (const auto& record : base.group()) {
        const GroupId id(record.groupid());
        std::vector<VSlot*> members;
        members.reserve(record.vslotid_size());
        for (const auto& slot_id : record.vslotid()) {
            // Slots are resolved in the record's order, which the Group keeps.
            members.push_back(&lookup(vslots, VSlotId::from_proto(slot_id), "Group " + id.text(), "VSlot"));
        }
        groups.insert(id, std::make_unique<Group>(record, std::move(members)));
    }
    for (const auto& record : snapshot.StoragePools) {
        auto pool = std::make_unique<StoragePool>(record);
        const StoragePoolId id = pool->id();
        storage_pools.insert(id, std::move(pool));
    }
    // Groups are linked only now because the pools had to exist first. A skipped group keeps a
    // null storage_pool and prints the name "static".
    for (auto& [id, group] : groups) {
        const StoragePoolId pool_id = group->storage_pool_id();
        if (pool_id == StoragePoolId(0, 0)) {
            continue;  // a static group belongs to no pool
        }
        StoragePool& pool = lookup(storage_pools, pool_id, "Group " + id.text(), "storage pool");
        group->storage_pool = &pool;
        pool.groups.insert(group.get());
    }
}

void BlobStorageLayout::fetch_node_mon_endpoints() {
    std::vector<NodeId> all;
    all.reserve(nodes.size());
    for (const auto& [id, node] : nodes) {
        all.push_back(id);
    }
    fetch_node_mon_endpoints(all);
}

void BlobStorageLayout::fetch_node_mon_endpoints(StorageNodes) {
    std::vector<NodeId> storage;
    for (const auto& [id, node] : nodes) {
        if (!node->pdisks_of_node.empty()) {
            storage.push_back(id);
        }
    }
    fetch_node_mon_endpoints(storage);
}

void BlobStorageLayout::fetch_node_mon_endpoints(const std::vector<NodeId>& requested) {
    std::vector<std::uint32_t> numbers;
    for (const NodeId& id : requested) {
        // Ids that the layout does not hold are dropped without an error.
        const auto* node = nodes.find(id);
        if (node != nullptr && !(*node)->node_mon_endpoint) {
            numbers.push_back(id.value());
        }
    }
    // With nothing left to ask, no fetch is made at all.
    if (numbers.empty()) {
        return;
    }
    for (const auto& [number, endpoint] : fetch_node_mon_map(numbers)) {
        // Answers for nodes outside the layout are ignored. A node absent from the answer still
        // lacks an endpoint, so a later call asks for it again.
        if (auto* node = nodes.find(NodeId(number))) {
            (*node)->node_mon_endpoint = endpoint;
        }
    }
}

}  // namespace vantel::bs_layout
