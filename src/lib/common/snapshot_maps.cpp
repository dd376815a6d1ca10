/*
 * Turns the flat record lists of a base configuration into maps and selections that commands can
 * look things up in. The builders walk a list once and key each record by its id; where an id
 * occurs twice, the later record replaces the earlier one. Most results hold copies and can
 * outlive the configuration, but the functions that return pointers to VSlots need the underlying
 * records to stay alive. Ids that a caller asks for and the configuration lacks end in a
 * GeneralError in the group functions and in a null pointer in the search by text.
 */
#include "lib/common/snapshot_maps.h"

#include <iostream>
#include <unordered_map>

#include "lib/arg_parser/process_exit.h"
#include "lib/commands/errors.h"

namespace vantel {

namespace {

// Box and pool id together form the key, so pools with the same id in different boxes stay apart.
StoragePoolKey pool_key(const TStoragePool& pool) {
    return {pool.boxid(), pool.storagepoolid()};
}

}  // namespace

// A null only takes every PDisk; an empty set takes none. Ids in the set that match no PDisk are
// passed over without an error.
OrderedMap<PDiskId, TPDisk> build_pdisk_map(const NSorvanBlobStorage::TBaseConfig& base,
                                            const std::set<PDiskId>* only) {
    OrderedMap<PDiskId, TPDisk> map;
    // Space is reserved just for the full map, as a filtered one may hold far fewer records than
    // the list.
    if (only == nullptr) {
        map.reserve(base.pdisk_size());
    }
    for (const auto& pdisk : base.pdisk()) {
        PDiskId id = get_pdisk_id(pdisk);
        if (only == nullptr || only->contains(id)) {
            map.insert_or_assign(std::move(id), pdisk);
        }
    }
    return map;
}

OrderedMap<VSlotId, TVSlot> build_vslot_map(const NSorvanBlobStorage::TBaseConfig& base,
                                            const std::set<VSlotId>* only) {
    OrderedMap<VSlotId, TVSlot> map;
    if (only == nullptr) {
        map.reserve(base.vslot_size());
    }
    for (const auto& vslot : base.vslot()) {
        VSlotId id = get_vslot_id(vslot.vslotid());
        if (only == nullptr || only->contains(id)) {
            map.insert_or_assign(std::move(id), vslot);
        }
    }
    return map;
}

OrderedMap<std::uint32_t, TGroup> build_group_map(const NSorvanBlobStorage::TBaseConfig& base) {
    OrderedMap<std::uint32_t, TGroup> map;
    for (const auto& group : base.group()) {
        // Static groups are left out, so looking one up in this map finds nothing.
        if (is_dynamic_group(group.groupid())) {
            map.insert_or_assign(group.groupid(), group);
        }
    }
    return map;
}

OrderedMap<std::uint32_t, std::string> build_node_fqdn_map(const NSorvanBlobStorage::TBaseConfig& base) {
    OrderedMap<std::uint32_t, std::string> map;
    for (const auto& node : base.node()) {
        map.insert_or_assign(node.nodeid(), node.hostkey().fqdn());
    }
    return map;
}

// Fills both directions in one pass. If nodes 1 and 2 share host "a" with ports 19001 and 19002,
// node_to_host maps 1 to ("a", 19001) and 2 to ("a", 19002), while fqdn_to_nodes maps "a" to {1:
// 19001, 2: 19002}.
NodeFqdnMaps build_node_fqdn_maps(const NSorvanBlobStorage::TBaseConfig& base) {
    NodeFqdnMaps maps;
    for (const auto& node : base.node()) {
        const auto& host = node.hostkey();
        maps.node_to_host.insert_or_assign(node.nodeid(), {host.fqdn(), host.icport()});
        maps.fqdn_to_nodes[host.fqdn()].insert_or_assign(node.nodeid(), host.icport());
    }
    return maps;
}

OrderedMap<PDiskId, std::uint32_t> build_pdisk_static_slots_map(const NSorvanBlobStorage::TBaseConfig& base) {
    OrderedMap<PDiskId, std::uint32_t> map;
    for (const auto& pdisk : base.pdisk()) {
        map.insert_or_assign(get_pdisk_id(pdisk), pdisk.numstaticslots());
    }
    return map;
}

// Counts the slots taken on each PDisk: its static slots, plus one for each VSlot of a dynamic
// group, plus one for each donor if asked. A PDisk with 2 static slots, 3 dynamic VSlots and 1
// donor gets 6 with count_donors and 5 without. Given a storage pool, only PDisks that match it
// appear; an unused PDisk is still listed, with 0.
OrderedMap<PDiskId, std::uint32_t> build_pdisk_usage_map(const NSorvanBlobStorage::TBaseConfig& base,
                                                        bool count_donors, const TStoragePool* storage_pool) {
    OrderedMap<PDiskId, std::uint32_t> usage;
    usage.reserve(base.pdisk_size());
    for (const auto& pdisk : base.pdisk()) {
        if (storage_pool == nullptr || pdisk_matches_storage_pool(pdisk, *storage_pool)) {
            usage.insert_or_assign(get_pdisk_id(pdisk), pdisk.numstaticslots());
        }
    }
    // A million VSlots look their PDisk up: in a hash table of the counts,
    // which stay where they are now that every PDisk is in.
    absl::flat_hash_map<PDiskId, std::uint32_t*, IdHash> counts;
    counts.reserve(usage.size());
    for (auto& [id, count] : usage) {
        counts.emplace(id, &count);
    }
    const auto count_of = [&counts](const PDiskId& id) -> std::uint32_t* {
        const auto it = counts.find(id);
        return it == counts.end() ? nullptr : it->second;
    };
    for (const auto& vslot : base.vslot()) {
        // Counts already start from numstaticslots, so VSlots of static groups are not added
        // again.
        if (!is_dynamic_group(vslot.groupid())) {
            continue;
        }
        std::uint32_t* count = count_of(get_pdisk_id(vslot.vslotid()));
        // The VSlot sits on a PDisk that the storage pool filter left out or that the
        // configuration does not list.
        if (count == nullptr) {
            continue;
        }
        ++*count;
        if (count_donors) {
            // A donor on a PDisk outside the map has nothing to count into.
            for (const auto& donor : vslot.donors()) {
                if (std::uint32_t* donor_count = count_of(get_pdisk_id(donor.vslotid()))) {
                    ++*donor_count;
                }
            }
        }
    }
    return usage;
}

OrderedMap<StoragePoolKey, TStoragePool> build_storage_pools_map(const std::vector<TStoragePool>& pools) {
    OrderedMap<StoragePoolKey, TStoragePool> map;
    for (const auto& pool : pools) {
        map.insert_or_assign(pool_key(pool), pool);
    }
    return map;
}

OrderedMap<StoragePoolKey, std::string> build_storage_pool_names_map(const std::vector<TStoragePool>& pools) {
    OrderedMap<StoragePoolKey, std::string> map;
    for (const auto& pool : pools) {
        map.insert_or_assign(pool_key(pool), pool.name());
    }
    return map;
}

// Collects the requested groups under their pools, in the order of the configuration. No requested
// ids give an empty map, and unlike in build_group_map a static group is accepted.
OrderedMap<StoragePoolKey, std::vector<TGroup>> build_storage_pool_groups_map(
    const NSorvanBlobStorage::TBaseConfig& base, const std::set<std::uint32_t>& group_ids) {
    OrderedMap<StoragePoolKey, std::vector<TGroup>> map;
    std::set<std::uint32_t> seen;  // of the requested ones
    for (const auto& group : base.group()) {
        if (group_ids.contains(group.groupid())) {
            seen.insert(group.groupid());
            map[{group.boxid(), group.storagepoolid()}].push_back(group);
        }
    }
    // The set is sorted, so with several unknown ids the error names the smallest.
    for (const std::uint32_t id : group_ids) {
        if (!seen.contains(id)) {
            throw GeneralError("Unknown group with id " + std::to_string(id));
        }
    }
    return map;
}

namespace {

[[noreturn]] void throw_missing_member(const TGroup& group, const NSorvanBlobStorage::TVSlotId& id) {
    throw GeneralError("VSlot [" + std::to_string(id.nodeid()) + ":" + std::to_string(id.pdiskid()) + ":" +
                       std::to_string(id.vslotid()) + "] of group " + std::to_string(group.groupid()) +
                       " is missing from the base config");
}

}  // namespace

// Copies the group's VSlots in the order of its member list. A missing member throws, so the
// result is never shorter than that list.
std::vector<TVSlot> vslots_of_group(const TGroup& group, const OrderedMap<VSlotId, TVSlot>& vslot_map) {
    std::vector<TVSlot> vslots;
    vslots.reserve(group.vslotid_size());
    for (const auto& id : group.vslotid()) {
        const TVSlot* vslot = vslot_map.find(get_vslot_id(id));
        if (vslot == nullptr) {
            throw_missing_member(group, id);
        }
        vslots.push_back(*vslot);
    }
    return vslots;
}

// Does the same without copying: the pointers are those find_vslot returned and last only as long
// as its records. Passing the same vector again lets its storage be reused. After a throw, out
// holds the members before the missing one.
void vslot_records_of_group(const TGroup& group, const FindVSlot& find_vslot, std::vector<const TVSlot*>& out) {
    out.clear();
    for (const auto& id : group.vslotid()) {
        const TVSlot* vslot = find_vslot(get_vslot_id(id));
        if (vslot == nullptr) {
            throw_missing_member(group, id);
        }
        out.push_back(vslot);
    }
}

std::set<std::uint32_t> select_groups(const NSorvanBlobStorage::TBaseConfig& base,
                                      const std::vector<std::int64_t>& group_ids) {
    std::set<std::uint32_t> known;
    for (const auto& group : base.group()) {
        if (is_dynamic_group(group.groupid())) {
            known.insert(group.groupid());
        }
    }
    // Naming no groups selects all dynamic ones.
    if (group_ids.empty()) {
        return known;
    }
    std::set<std::uint32_t> selected;
    for (const std::int64_t id : group_ids) {
        // The sign is tested before the cast, which would turn -1 into a huge unsigned number.
        // Negative ids therefore get the same message as static ones.
        if (id < 0 || !is_dynamic_group(static_cast<std::uint64_t>(id))) {
            throw GeneralError("Group " + std::to_string(id) + " is static");
        }
        // The range is checked before narrowing, which would otherwise cut 4294967301 down to 5
        // and look up a different group.
        if (id > 0xFFFFFFFFll || !known.contains(static_cast<std::uint32_t>(id))) {
            throw GeneralError("Unknown group with id " + std::to_string(id));
        }
        selected.insert(static_cast<std::uint32_t>(id));
    }
    return selected;
}

// Returns one entry per text, in the order of texts, so callers can pair them by index. An entry
// is null if its text is no VDisk id or no VSlot has it; repeated texts get the same pointer. The
// pointers refer into base.
std::vector<const TVSlot*> find_vslots_by_id_texts(
    const NSorvanBlobStorage::TBaseConfig& base, const std::vector<std::string>& texts,
    const std::function<std::vector<std::string>(const TVSlot&)>& texts_of, bool last_wins) {
    std::unordered_map<std::string, const TVSlot*> found;
    std::set<std::uint32_t> groups;
    for (const std::string& text : texts) {
        if (const auto group = group_of_vdisk_id_text(text)) {
            found.emplace(text, nullptr);
            groups.insert(*group);
        }
    }
    for (const auto& vslot : base.vslot()) {
        // Comparing group ids first spares building the texts of every VSlot in the configuration.
        if (!groups.contains(vslot.groupid())) {
            continue;
        }
        for (const std::string& text : texts_of(vslot)) {
            // When VSlots A and B, in that order, both yield the text, last_wins picks B;
            // otherwise A is kept.
            if (const auto it = found.find(text); it != found.end() && (last_wins || it->second == nullptr)) {
                it->second = &vslot;
            }
        }
    }
    std::vector<const TVSlot*> vslots;
    vslots.reserve(texts.size());
    for (const std::string& text : texts) {
        const auto it = found.find(text);
        vslots.push_back(it == found.end() ? nullptr : it->second);
    }
    return vslots;
}

// A PDisk belongs to the pool if it is in the same box and passes at least one filter; a filter
// passes when all its properties match. A pool without filters matches nothing, while a filter
// without properties matches every PDisk of the box.
bool pdisk_matches_storage_pool(const TPDisk& pdisk, const TStoragePool& pool) {
    using Property = NSorvanBlobStorage::TPDiskFilter::TRequiredProperty;
    if (pdisk.boxid() != pool.boxid()) {
        return false;
    }
    for (const auto& filter : pool.pdiskfilter()) {
        bool matches = true;
        for (const auto& property : filter.property()) {
            switch (property.Property_case()) {
                case Property::kType:
                    matches = property.type() == pdisk.type();
                    break;
                case Property::kSharedWithOs:
                    // An unset flag converts to nullopt, which equals neither true nor false, so
                    // such a PDisk fails the property whichever value it asks for.
                    matches = convert_tristate_bool(pdisk.sharedwithos()) == property.sharedwithos();
                    break;
                case Property::kReadCentric:
                    matches = convert_tristate_bool(pdisk.readcentric()) == property.readcentric();
                    break;
                case Property::kKind:
                    matches = property.kind() == pdisk.kind();
                    break;
                // A property kind that the compiled schema does not know also reads as not set;
                // the process ends here rather than guess at a match.
                case Property::PROPERTY_NOT_SET:
                    std::cerr << "ERROR: unknown property in StoragePool filter\n" << std::flush;
                    exit_process(1);
            }
            if (!matches) {
                // One failed property rules out this filter, and the next one is tried.
                break;
            }
        }
        if (matches) {
            return true;
        }
    }
    return false;
}

// Keeps "not set" apart from false; a value outside the three known ones ends the process with
// status 1.
std::optional<bool> convert_tristate_bool(int value) {
    switch (value) {
        case NSorvanBlobStorage::kTrue:
            return true;
        case NSorvanBlobStorage::kFalse:
            return false;
        case NSorvanBlobStorage::kNotSet:
            return std::nullopt;
        default:
            std::cerr << "ERROR: incorrect value for ETriStateBool\n" << std::flush;
            exit_process(1);
    }
}

}  // namespace vantel
