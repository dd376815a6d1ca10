// Ids of PDisks and VSlots as hashable keys, and their texts in messages.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include "proto/blobstorage_config.pb.h"

namespace sim::ctl {

// Ordered by node, then PDisk id, which allocate_group uses to break ties. The defaulted <=> also
// brings the == that unordered maps need.
struct PDiskKey {
    uint32_t node = 0;
    uint32_t pdisk = 0;
    auto operator<=>(const PDiskKey&) const = default;
};

struct VSlotKey {
    uint32_t node = 0;
    uint32_t pdisk = 0;
    uint32_t vslot = 0;
    auto operator<=>(const VSlotKey&) const = default;
    // Drops the slot number, giving the key under which SlotIndex::on_pdisk counts this slot.
    PDiskKey pdisk_key() const { return {node, pdisk}; }
};

inline PDiskKey key_of(const NSorvanBlobStorage::TBaseConfig::TPDisk& p) {
    return {p.nodeid(), p.pdiskid()};
}
inline VSlotKey key_of(const NSorvanBlobStorage::TVSlotId& id) {
    return {id.nodeid(), id.pdiskid(), id.vslotid()};
}
inline void fill_vslot_id(NSorvanBlobStorage::TVSlotId& id, const VSlotKey& key) {
    id.set_nodeid(key.node);
    id.set_pdiskid(key.pdisk);
    id.set_vslotid(key.vslot);
}

// Both ids fit side by side in 64 bits, so different keys give different inputs to std::hash: node
// 1 with PDisk 1000 gives 4294968296.
struct PDiskKeyHash {
    size_t operator()(const PDiskKey& k) const {
        return std::hash<uint64_t>()((uint64_t(k.node) << 32) | k.pdisk);
    }
};
// Three ids do not fit in 64 bits, so the slot id is mixed in afterwards. Different keys may
// collide; the map's == tells them apart.
struct VSlotKeyHash {
    size_t operator()(const VSlotKey& k) const {
        return std::hash<uint64_t>()((uint64_t(k.node) << 32) | k.pdisk) * 31 + k.vslot;
    }
};

std::string to_text(const PDiskKey& key);   // "[1:1000]"
std::string to_text(const VSlotKey& key);   // "[1:1000:1001]"
// "[80000001:2:0:1:0]" of a VDisk id.
std::string vdisk_text(uint32_t group, uint32_t generation, uint32_t realm, uint32_t domain,
                       uint32_t vdisk);
std::string vdisk_text(const NSorvanBlobStorage::TVDiskID& id);
std::string vdisk_text(const NSorvanBlobStorage::TBaseConfig::TVSlot& slot);

NSorvanBlobStorage::TVDiskID vdisk_id_of(const NSorvanBlobStorage::TBaseConfig::TVSlot& slot);

// Static groups have ids below 2^31.
inline bool is_dynamic_group(uint32_t group_id) { return group_id >= 0x80000000u; }

}  // namespace sim::ctl
