#pragma once

// Lookup maps built on demand from a snapshot; each keeps the snapshot's
// record order.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/common/ids.h"
#include "lib/common/ordered_map.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

using TPDisk = NSorvanBlobStorage::TBaseConfig::TPDisk;
using TVSlot = NSorvanBlobStorage::TBaseConfig::TVSlot;
using TGroup = NSorvanBlobStorage::TBaseConfig::TGroup;
using TStoragePool = NSorvanBlobStorage::TDefineStoragePool;

using StoragePoolKey = std::tuple<std::uint64_t, std::uint64_t>;  // BoxId, StoragePoolId

// With `only`, the records of those ids alone: a command that looks at a
// few groups need not copy a million records.
OrderedMap<PDiskId, TPDisk> build_pdisk_map(const NSorvanBlobStorage::TBaseConfig& base,
                                            const std::set<PDiskId>* only = nullptr);
OrderedMap<VSlotId, TVSlot> build_vslot_map(const NSorvanBlobStorage::TBaseConfig& base,
                                            const std::set<VSlotId>* only = nullptr);
// Dynamic groups only.
OrderedMap<std::uint32_t, TGroup> build_group_map(const NSorvanBlobStorage::TBaseConfig& base);
OrderedMap<std::uint32_t, std::string> build_node_fqdn_map(const NSorvanBlobStorage::TBaseConfig& base);

struct NodeFqdnMaps {
    OrderedMap<std::uint32_t, std::pair<std::string, std::int32_t>> node_to_host;  // NodeId -> (Fqdn, IcPort)
    OrderedMap<std::string, OrderedMap<std::uint32_t, std::int32_t>> fqdn_to_nodes;  // Fqdn -> NodeId -> IcPort
};
NodeFqdnMaps build_node_fqdn_maps(const NSorvanBlobStorage::TBaseConfig& base);

OrderedMap<PDiskId, std::uint32_t> build_pdisk_static_slots_map(const NSorvanBlobStorage::TBaseConfig& base);

// Used slots per PDisk: static slots plus VSlots of dynamic groups (and
// their donors with count_donors). With a pool, only PDisks matching it.
OrderedMap<PDiskId, std::uint32_t> build_pdisk_usage_map(const NSorvanBlobStorage::TBaseConfig& base,
                                                        bool count_donors = false,
                                                        const TStoragePool* storage_pool = nullptr);

OrderedMap<StoragePoolKey, TStoragePool> build_storage_pools_map(const std::vector<TStoragePool>& pools);
OrderedMap<StoragePoolKey, std::string> build_storage_pool_names_map(const std::vector<TStoragePool>& pools);

// The requested groups (static ones included) by pool. Throws a general
// error "Unknown group with id %u" for an id not in the snapshot.
OrderedMap<StoragePoolKey, std::vector<TGroup>> build_storage_pool_groups_map(
    const NSorvanBlobStorage::TBaseConfig& base, const std::set<std::uint32_t>& group_ids);

// The group's VSlots in the order of its VSlotId list. Throws a general
// error for a member missing from the map.
std::vector<TVSlot> vslots_of_group(const TGroup& group, const OrderedMap<VSlotId, TVSlot>& vslot_map);
// The lookup of the VSlot records by id: nullptr for an id it does not know.
using FindVSlot = std::function<const TVSlot*(const VSlotId&)>;
// vslots_of_group through any lookup, pointing into the records instead of
// copying, into `out` (cleared first), which a loop over every group reuses.
void vslot_records_of_group(const TGroup& group, const FindVSlot& find_vslot, std::vector<const TVSlot*>& out);

// A snapshot's VSlot records for code that both walks and looks them up,
// pointing into the snapshot.
struct VSlotRecords {
    std::span<const TVSlot* const> distinct;  // each id once, in snapshot order, as its last record
    FindVSlot find;                       // the id's last record
};

// The given ids after checking each is a known dynamic group, or every
// dynamic group when none are given.
std::set<std::uint32_t> select_groups(const NSorvanBlobStorage::TBaseConfig& base,
                                      const std::vector<std::int64_t>& group_ids = {});

// The VSlot that each text names whole, by the id texts that `texts_of`
// makes of a VSlot; nullptr for a text that names none. Of several VSlots
// with one text the first stands for it, or the last with `last_wins`.
// Only the VSlots of the groups that the texts name (group_of_vdisk_id_text)
// have their texts made.
std::vector<const TVSlot*> find_vslots_by_id_texts(
    const NSorvanBlobStorage::TBaseConfig& base, const std::vector<std::string>& texts,
    const std::function<std::vector<std::string>(const TVSlot&)>& texts_of, bool last_wins);

bool pdisk_matches_storage_pool(const TPDisk& pdisk, const TStoragePool& pool);

// kTrue -> true, kFalse -> false, kNotSet -> absent; any other value ends
// the run.
std::optional<bool> convert_tristate_bool(int value);

}  // namespace vantel
