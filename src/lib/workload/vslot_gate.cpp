/*
 * Decides whether slots can be taken down without a group losing its data. read_working_map turns
 * the nodes' reports into a map keyed by slot and VDisk id. GroupGate joins that map with the base
 * configuration: it finds the groups that list a target slot, marks each of their VDisks as
 * working or not, and passes the marks to the fail model of the group's erasure species. Doubt
 * counts against the action, since a VDisk without a matching good report is taken as not working.
 */
#include "lib/workload/vslot_gate.h"

#include <algorithm>

#include "lib/common/node_monitoring.h"
#include "lib/common/snapshot_maps.h"
#include "lib/grouptool/fail_model.h"

namespace vantel {

namespace {

using nlohmann::json;

// Monitoring numbers come as JSON numbers or as their decimal text. One
// past 32 bits, negative or with anything else in its text is no number at
// all, never one cut down to another group's or slot's id.
std::optional<std::uint32_t> number_field(const json& object, const char* field) {
    const auto it = object.find(field);
    if (it == object.end()) {
        return std::nullopt;
    }
    const auto number = json_id(*it, UINT32_MAX);
    return number ? std::optional(static_cast<std::uint32_t>(*number)) : std::nullopt;
}

// The slot a merged record is keyed by; nullopt when a part is no 32-bit id.
std::optional<VSlotId> slot_of_key(const json& key) {
    if (!key.is_array() || key.size() != 3) {
        return std::nullopt;
    }
    const auto node = json_u32(key[0]), pdisk = json_u32(key[1]), slot = json_u32(key[2]);
    if (!node || !pdisk || !slot) {
        return std::nullopt;
    }
    return VSlotId{*node, *pdisk, *slot};
}

// All five parts are required, because the id is half of the key the gate looks up; a guessed part
// could match another VDisk.
std::optional<VDiskId> vdisk_of_entry(const json& entry) {
    const auto it = entry.find("VDiskId");
    if (it == entry.end() || !it->is_object()) {
        return std::nullopt;
    }
    const auto group = number_field(*it, "GroupID");
    const auto generation = number_field(*it, "GroupGeneration");
    const auto ring = number_field(*it, "Ring");
    const auto domain = number_field(*it, "Domain");
    const auto vdisk = number_field(*it, "VDisk");
    if (!group || !generation || !ring || !domain || !vdisk) {
        return std::nullopt;
    }
    return VDiskId{*group, *generation, *ring, *domain, *vdisk};
}

}  // namespace

WorkingMapReading read_working_map(const JsonInfoMap& vdisk_info) {
    WorkingMapReading reading;
    for (const auto& [key, entry] : vdisk_info) {
        // A record keyed by no slot id names no VSlot of ours; the VSlot it
        // may have meant counts as not working.
        const auto slot_id = slot_of_key(key);
        if (!slot_id) {
            continue;
        }
        const VSlotId& slot = *slot_id;
        const auto vdisk = vdisk_of_entry(entry);
        const auto replicated = entry.find("Replicated");
        if (!vdisk || replicated == entry.end() || !replicated->is_boolean()) {
            reading.failed.push_back(slot);
            continue;
        }
        // A VDisk that is still replicating is not working whatever its state, so a missing
        // VDiskState makes the record incomplete only when Replicated is true.
        bool working = false;
        if (replicated->get<bool>()) {
            const auto state = entry.find("VDiskState");
            if (state == entry.end()) {
                reading.failed.push_back(slot);
                continue;
            }
            working = *state == "OK";
        }
        reading.working[{slot, *vdisk}] = working;
    }
    return reading;
}

std::string vslot_id_text(const VSlotId& id) {
    const auto& [node, pdisk, slot] = id;
    return "(" + std::to_string(node) + ", " + std::to_string(pdisk) + ", " + std::to_string(slot) + ")";
}

bool SlotTarget::matches(const VSlotId& id) const {
    return std::get<0>(id) == node_id && (!pdisk_id || std::get<1>(id) == *pdisk_id) &&
           (!vslot_id || std::get<2>(id) == *vslot_id);
}

// The gate keeps references to both arguments, so they have to outlive it. The group index is
// built here and does not follow later changes to the configuration.
GroupGate::GroupGate(const NSorvanBlobStorage::TBaseConfig& base, const WorkingMap& working)
    : base_(base), working_(working), vslot_map_(build_vslot_map(base)) {
    for (int g = 0; g < base.group_size(); ++g) {
        for (const auto& id : base.group(g).vslotid()) {
            auto& groups = groups_of_slot_[get_vslot_id(id)];
            // Groups are visited in ascending position, so comparing with the last entry is enough
            // to keep a group that lists a slot twice from being added twice.
            if (groups.empty() || groups.back() != g) {
                groups.push_back(g);
            }
        }
    }
}

std::vector<int> GroupGate::groups_with_target(const SlotTarget& target) const {
    // A fully given target names one slot and is looked up directly; anything wider needs the scan
    // over all slots below.
    if (target.pdisk_id && target.vslot_id) {
        const auto it = groups_of_slot_.find({target.node_id, *target.pdisk_id, *target.vslot_id});
        return it == groups_of_slot_.end() ? std::vector<int>{} : it->second;
    }
    std::vector<int> groups;
    for (const auto& [slot, positions] : groups_of_slot_) {
        if (target.matches(slot)) {
            groups.insert(groups.end(), positions.begin(), positions.end());
        }
    }
    // The scan runs in slot order and meets a group once for each matching slot. Sorting restores
    // configuration order, and unique, which only drops neighbours, then removes the repeats: {1,
    // 0, 1} becomes {0, 1}.
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

bool GroupGate::can_act_on_vslot(const SlotTarget& target,
                                 const std::function<void(const std::string&)>& trace) const {
    for (const int position : groups_with_target(target)) {
        const auto& group = base_.group(position);
        VDiskStateMap states;
        std::string text = "{";
        for (const auto& vslot : vslots_of_group(group, vslot_map_)) {
            const VSlotId slot = get_vslot_id(vslot.vslotid());
            // The lookup includes the generation, so a report made under another group generation
            // is not found and the VDisk counts as not working.
            const auto reported = working_.find({slot, get_vdisk_id(vslot)});
            const bool working = !target.matches(slot) && vslot.ready() && reported != working_.end() &&
                                 reported->second;
            const auto [realm, domain, index] = get_vdisk_id_short(vslot);
            states[{realm, domain, index}] = working;
            if (text.size() > 1) {
                text += ", ";
            }
            text += "(" + std::to_string(realm) + ", " + std::to_string(domain) + ", " + std::to_string(index) +
                    "): " + (working ? "True" : "False");
        }
        // Traced before the check, so the last map traced is the one that led to a refusal. Later
        // groups are then neither checked nor traced.
        trace(text + "}");
        if (!check_fail_model(states, group.erasurespecies())) {
            return false;
        }
    }
    // Also the answer when no group lists a target slot: there is no data to lose.
    return true;
}

}  // namespace vantel
