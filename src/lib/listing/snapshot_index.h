#pragma once

// Hash indexes over the records of one snapshot, pointing into it. The
// listings look up a PDisk and a VSlot for every row; on a cluster of a
// million VSlots copying the records into ordered maps costs more than the
// listing itself, and a node-based hash map spends most of a lookup on
// cache misses: the indexes are open-addressing tables.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "lib/common/ids.h"
#include "lib/common/snapshot_maps.h"

namespace vantel::listing {

struct IdHash {
    std::size_t operator()(const PDiskId& id) const;
    std::size_t operator()(const VSlotId& id) const;
};

// A later record with the same id replaces an earlier one, as in the
// snapshot's lookup maps.
using PDiskIndex = absl::flat_hash_map<PDiskId, const TPDisk*, IdHash>;
using VSlotIndex = absl::flat_hash_map<VSlotId, const TVSlot*, IdHash>;

// How many lookups ahead the bulk lookups prefetch their table slots.
inline constexpr int kLookAhead = 16;

PDiskIndex index_pdisks(const NSorvanBlobStorage::TBaseConfig& base);
VSlotIndex index_vslots(const NSorvanBlobStorage::TBaseConfig& base);

// Each VSlot id once, in snapshot order, as its last record.
std::vector<const TVSlot*> distinct_vslots(const NSorvanBlobStorage::TBaseConfig& base, const VSlotIndex& index);

// Dynamic groups in snapshot order, each id once (its last record in the
// place of its first).
std::vector<const TGroup*> dynamic_groups(const NSorvanBlobStorage::TBaseConfig& base);

template <class Index, class Key>
auto find_record(const Index& index, const Key& key) -> typename Index::mapped_type {
    const auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
}

}  // namespace vantel::listing
