#pragma once

// Which VDisks work right now, and whether a group can afford to lose one
// more: the gate in front of every disruptive action of the workload.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/ids.h"
#include "lib/common/node_monitoring.h"
#include "lib/common/ordered_map.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

// Slot id followed by VDisk id -> the node reports the VDisk "OK" and
// replicated. A key absent from the map counts as not working.
using WorkingMap = std::map<std::pair<VSlotId, VDiskId>, bool>;

struct WorkingMapReading {
    WorkingMap working;
    // Slots whose record lacks a field the decision needs, in report order.
    std::vector<VSlotId> failed;
};

// Reads the merged "vdiskinfo" entries.
WorkingMapReading read_working_map(const JsonInfoMap& vdisk_info);

// "(1, 1000, 1001)"
std::string vslot_id_text(const VSlotId& id);

// The slots a check is about: every slot of the node, narrowed by PDisk and
// slot id where they are given.
struct SlotTarget {
    std::uint32_t node_id = 0;
    std::optional<std::uint32_t> pdisk_id;
    std::optional<std::uint32_t> vslot_id;

    bool matches(const VSlotId& id) const;
};

// The base configuration with the lookups the gate needs, built once per
// round.
class GroupGate {
public:
    GroupGate(const NSorvanBlobStorage::TBaseConfig& base, const WorkingMap& working);

    // Every group with a target slot, in configuration order, must still
    // hold its data with the target slots and every slot that is not Ready
    // or not reported working counted as not working. Each group's state
    // map goes to `trace` as "{(0, 1, 0): True, ...}" before its check.
    bool can_act_on_vslot(const SlotTarget& target, const std::function<void(const std::string&)>& trace) const;

private:
    std::vector<int> groups_with_target(const SlotTarget& target) const;

    const NSorvanBlobStorage::TBaseConfig& base_;
    const WorkingMap& working_;
    OrderedMap<VSlotId, NSorvanBlobStorage::TBaseConfig::TVSlot> vslot_map_;
    std::map<VSlotId, std::vector<int>> groups_of_slot_;  // slot -> positions of the groups listing it
};

}  // namespace vantel
