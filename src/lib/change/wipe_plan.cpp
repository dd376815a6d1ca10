/*
 * Turns the VDisks named for a wipe into a verdict on their groups. Id texts are matched against
 * the VSlots of a snapshot, and the chosen VSlots are held in a WipeSet. Whether a VDisk works is
 * read either from its snapshot status or from a node's own report. check_wipe_fail_model needs
 * that state for every member of each touched group, the set that members_of_touched_groups
 * returns, and compares the group with and without the wiped disks.
 */
#include "lib/change/wipe_plan.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "lib/commands/errors.h"
#include "lib/transport/fetch.h"
#include "lib/grouptool/fail_model.h"

namespace vantel {

namespace {

// Pads to eight lower-case digits, so 10 becomes "0000000a"; the lookup compares texts exactly, so
// padding and case matter.
std::string hex_group_id(std::uint32_t group_id) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", group_id);
    return text;
}

// The pool's species wins; the group's own is read only when no pool has its box and pool id.
std::string erasure_of(const TGroup& group, const OrderedMap<StoragePoolKey, TStoragePool>& pools) {
    if (const TStoragePool* pool = pools.find({group.boxid(), group.storagepoolid()})) {
        return pool->erasurespecies();
    }
    if (!group.erasurespecies().empty()) {
        return group.erasurespecies();
    }
    throw GeneralError("Can't determine erasure species of group " + std::to_string(group.groupid()));
}

std::set<VSlotId> wiped_ids(const WipeSet& wipe_set) {
    std::set<VSlotId> wiped;
    for (const auto& [key, vslot] : wipe_set) {
        wiped.insert(get_vslot_id(vslot.vslotid()));
    }
    return wiped;
}

}  // namespace

VSlotWorkingMap working_map_from_status(const NSorvanBlobStorage::TBaseConfig& base, const std::set<VSlotId>* only) {
    VSlotWorkingMap working;
    for (const auto& vslot : base.vslot()) {
        const VSlotId id = get_vslot_id(vslot.vslotid());
        // A null `only` takes every VSlot, while an empty set takes none.
        if (only == nullptr || only->contains(id)) {
            working[id] = vslot.status() == "READY";
        }
    }
    return working;
}

bool vdisk_working_in_report(const nlohmann::json& report, const VSlotId& id) {
    const auto& [node_id, pdisk_id, vslot_id] = id;
    const nlohmann::json* match = nullptr;
    // A report without the list is handled like an empty one and ends in "No matching VDisks".
    if (report.contains("VDiskStateInfo")) {
        for (const nlohmann::json& entry : report.at("VDiskStateInfo")) {
            if (entry.at("NodeId") != node_id || entry.at("PDiskId") != pdisk_id ||
                entry.at("VDiskSlotId") != vslot_id) {
                continue;
            }
            // The scan goes on after a match so that a second entry for the slot is an error, not
            // silently ignored.
            if (match != nullptr) {
                throw GeneralError("Too many matching VDisks");
            }
            match = &entry;
        }
    }
    if (match == nullptr) {
        throw GeneralError("No matching VDisks");
    }
    // Replicated must be the JSON boolean; the text "true" does not compare equal. It is looked up
    // only when the state is "OK", so a disk in another state gives false even without that key.
    return match->at("VDiskState") == "OK" && match->at("Replicated") == true;
}

nlohmann::json fetch_own_vdisk_info(const std::string& host) {
    FetchOptions options;
    options.repeat = repeatable();  // a page that only reads
    options.params = {{"node_id", "0"}, {"enums", "1"}};
    options.explicit_host = host;
    options.cache = false;
    return fetch("viewer/json/vdiskinfo", options);
}

// Generation 3 of group 0x8000000a at realm 0, domain 1, disk 0 gives "[8000000a:_:0:1:0]" and
// "[8000000a:3:0:1:0]". The first form fits whatever the generation is.
std::vector<std::string> wipe_id_texts(const TVSlot& vslot) {
    const std::string group = "[" + hex_group_id(vslot.groupid()) + ":";
    const std::string position = std::to_string(vslot.failrealmidx()) + ":" + std::to_string(vslot.faildomainidx()) +
                                 ":" + std::to_string(vslot.vdiskidx()) + "]";
    return {group + "_:" + position, group + std::to_string(vslot.groupgeneration()) + ":" + position};
}

// The pointers lead into `base`, so it must outlive them and keep its VSlots.
std::vector<const TVSlot*> find_wipe_vslots(const NSorvanBlobStorage::TBaseConfig& base,
                                            const std::vector<std::string>& texts) {
    return find_vslots_by_id_texts(base, texts, wipe_id_texts, true);
}

WipeKey wipe_key_of(const TVSlot& vslot) {
    return {vslot.groupid(), vslot.vslotid().nodeid(), vslot.vslotid().pdiskid(), vslot.vslotid().vslotid()};
}

// One wiped member brings in all members of its group, because the fail model needs the state of
// the others as well: wiping one disk of an eight-disk group returns eight ids.
std::set<VSlotId> members_of_touched_groups(const NSorvanBlobStorage::TBaseConfig& base, const WipeSet& wipe_set) {
    const std::set<VSlotId> wiped = wiped_ids(wipe_set);
    std::set<VSlotId> members;
    for (const TGroup& group : base.group()) {
        const auto& ids = group.vslotid();
        if (std::any_of(ids.begin(), ids.end(), [&](const auto& id) { return wiped.contains(get_vslot_id(id)); })) {
            for (const auto& id : ids) {
                members.insert(get_vslot_id(id));
            }
        }
    }
    return members;
}

WipeFailModelCheck check_wipe_fail_model(const NSorvanBlobStorage::TBaseConfig& base,
                                         const OrderedMap<StoragePoolKey, TStoragePool>& pools,
                                         const VSlotWorkingMap& working, const WipeSet& wipe_set) {
    const std::set<VSlotId> wiped = wiped_ids(wipe_set);
    // The members' records (the last one of each id), not a map of every VSlot.
    const std::set<VSlotId> members = members_of_touched_groups(base, wipe_set);
    std::map<VSlotId, const TVSlot*> records;
    for (const auto& vslot : base.vslot()) {
        const VSlotId id = get_vslot_id(vslot.vslotid());
        if (members.contains(id)) {
            records[id] = &vslot;
        }
    }

    WipeFailModelCheck check;
    for (const TGroup& group : base.group()) {
        bool touched = false;
        for (const auto& member : group.vslotid()) {
            touched = touched || wiped.contains(get_vslot_id(member));
        }
        if (!touched) {
            continue;
        }
        VDiskStateMap current;
        VDiskStateMap after;
        for (const auto& member : group.vslotid()) {
            const VSlotId id = get_vslot_id(member);
            const auto record = records.find(id);
            const TVSlot* vslot = record == records.end() ? nullptr : record->second;
            const auto state = working.find(id);
            if (vslot == nullptr || state == working.end()) {
                // Without the member's place and state the group cannot be judged.
                throw GeneralError("VSlot of group " + std::to_string(group.groupid()) +
                                   " is missing from the base configuration");
            }
            current[get_vdisk_id_short(*vslot)] = state->second;
            // A wipe can only take a disk away: one that is already down stays down, so wiping it
            // leaves `after` equal to `current`.
            after[get_vdisk_id_short(*vslot)] = state->second && !wiped.contains(id);
        }
        // Looked up for touched groups only, so an unknown species elsewhere does not stop the
        // check.
        const std::string erasure = erasure_of(group, pools);
        const bool keeps_data_now = check_fail_model(current, erasure);
        const bool keeps_data_after = check_fail_model(after, erasure);
        // With block-4-2 on eight disks, two of them down, wiping a third goes from 6 working to
        // 5: the model holds now but not after, so this wipe is what breaks it.
        if (keeps_data_now && !keeps_data_after) {
            check.passed = false;
            check.messages.push_back("Group " + std::to_string(group.groupid()) +
                                     " will lose its data during the operation");
        } else if (!keeps_data_after) {
            // The model is broken already, for example 5 of 8 working before and after. The check
            // still fails, but the message does not blame the wipe.
            check.passed = false;
            check.messages.push_back("Group " + std::to_string(group.groupid()) +
                                     " will remain degraded after the operation");
        }
    }
    return check;
}

}  // namespace vantel
