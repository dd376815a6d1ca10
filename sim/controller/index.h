// Lookup tables over the configuration, built on first use within a
// transaction and kept up to date by the slot operations that change them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sim/controller/keys.h"

namespace sim::ctl {

struct PDiskIndex {
    std::unordered_map<PDiskKey, int, PDiskKeyHash> by_key;
    std::map<std::pair<uint32_t, std::string>, int> by_path; // (NodeId, Path)
    std::unordered_map<uint64_t, std::vector<int>> by_box;   // BoxId -> PDisks in record order
    std::unordered_map<uint32_t, uint32_t> max_pdisk_id;     // NodeId -> highest PDiskId
};

// What lives on one PDisk.
struct PDiskSlots {
    std::vector<int> slots;    // VSlot records
    // Slots of dynamic groups plus donors (static slots are counted by the
    // PDisk's NumStaticSlots).
    uint32_t used = 0;
    // Highest VSlotId, donors included, so that new ids stay unique.
    uint32_t max_vslot_id = 0;
};

struct SlotIndex {
    std::unordered_map<VSlotKey, int, VSlotKeyHash> by_key;
    // A donor's slot id -> the VSlot record whose Donors list holds it.
    std::unordered_map<VSlotKey, int, VSlotKeyHash> donor_owner;
    std::unordered_map<PDiskKey, PDiskSlots, PDiskKeyHash> on_pdisk;
};

struct GroupIndex {
    std::unordered_map<uint32_t, int> by_id;
    uint32_t max_dynamic_id = 0;   // 0 when there is no dynamic group
};

struct NodeIndex {
    std::unordered_map<uint32_t, int> by_id;
    std::unordered_map<std::string, std::vector<uint32_t>> by_fqdn;
};

struct Indexes {
    std::optional<PDiskIndex> pdisks;
    std::optional<SlotIndex> slots;
    std::optional<GroupIndex> groups;
    std::optional<NodeIndex> nodes;

    void reset() {
        pdisks.reset();
        slots.reset();
        groups.reset();
        nodes.reset();
    }
};

}  // namespace sim::ctl
