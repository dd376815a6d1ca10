#pragma once

// What vdisk wipe decides before it sends anything: which VDisks work now,
// which ones are named, and whether their groups keep their data without them.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lib/common/ids.h"
#include "lib/common/ordered_map.h"
#include "lib/common/snapshot_maps.h"

namespace vantel {

// VSlot id -> the VDisk counts as working.
using VSlotWorkingMap = std::map<VSlotId, bool>;

// GroupId, NodeId, PDiskId, VSlotId: wipes go out in this order.
using WipeKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
using WipeSet = std::map<WipeKey, TVSlot>;

// Every VSlot (or those of `only`), working when its status is "READY".
VSlotWorkingMap working_map_from_status(const NSorvanBlobStorage::TBaseConfig& base,
                                        const std::set<VSlotId>* only = nullptr);

// Whether a node's own "vdiskinfo" report has the VDisk "OK" and replicated.
// Throws "No matching VDisks" or "Too many matching VDisks" (general errors)
// when the slot is not reported exactly once, and a JSON error when the
// entry lacks a key.
bool vdisk_working_in_report(const nlohmann::json& report, const VSlotId& id);

// The "vdiskinfo" report of the node at `host`, asked for itself only (not
// cached, every attempt to that host).
nlohmann::json fetch_own_vdisk_info(const std::string& host);

// "[%08x:_:%d:%d:%d]" and "[%08x:%d:%d:%d:%d]": the texts that name the VSlot.
std::vector<std::string> wipe_id_texts(const TVSlot& vslot);

// The VSlot that each text names whole, nullptr when none does; of several
// VSlots with that text the last one. Only the VSlots of the groups that
// the texts name are looked at.
std::vector<const TVSlot*> find_wipe_vslots(const NSorvanBlobStorage::TBaseConfig& base,
                                            const std::vector<std::string>& texts);

WipeKey wipe_key_of(const TVSlot& vslot);

// The member VSlot ids of every group whose members meet the wipe set: all
// that the failure-model check reads.
std::set<VSlotId> members_of_touched_groups(const NSorvanBlobStorage::TBaseConfig& base, const WipeSet& wipe_set);

struct WipeFailModelCheck {
    bool passed = true;
    // "Group %d will lose its data during the operation" or "... will remain
    // degraded after the operation", in snapshot order of the groups.
    std::vector<std::string> messages;
};

// Compares, for every group touched by the wipe set, its fail model now and
// with the wiped VDisks not working; `working` needs only the members of
// those groups. The species comes from the group's
// pool (or the group itself when it has none). Throws a general error when
// a member VSlot is missing or the species is unknown.
WipeFailModelCheck check_wipe_fail_model(const NSorvanBlobStorage::TBaseConfig& base,
                                         const OrderedMap<StoragePoolKey, TStoragePool>& pools,
                                         const VSlotWorkingMap& working, const WipeSet& wipe_set);

}  // namespace vantel
