#pragma once

// Hash indexes over the records of one snapshot, pointing into it. The
// listings look up a PDisk and a VSlot for every row; on a cluster of a
// million VSlots copying the records into ordered maps costs more than the
// listing itself, and a node-based hash map spends most of a lookup on
// cache misses: the indexes are open-addressing tables, the VSlots' with
// one entry per PDisk.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "lib/common/ids.h"
#include "lib/common/snapshot_maps.h"

namespace vantel::listing {

using vantel::IdHash;

// A later record with the same id replaces an earlier one, as in the
// snapshot's lookup maps.
using PDiskIndex = absl::flat_hash_map<PDiskId, const TPDisk*, IdHash>;

// The VSlot records by id. A VSlot's id is its PDisk's and a slot number,
// and a PDisk holds a few VSlots, so the records are grouped by PDisk: a
// lookup finds the PDisk in a table of one entry per PDisk, small enough
// to stay in the processor's cache (a table of every VSlot misses it on
// nearly every access), then searches that PDisk's few slots.
class VSlotIndex {
public:
    VSlotIndex() = default;
    explicit VSlotIndex(const NSorvanBlobStorage::TBaseConfig& base);

    // The id's last record, or nullptr.
    const TVSlot* find(const VSlotId& id) const;
    // Brings the id's PDisk entry into the cache ahead of its lookup.
    void prefetch(const VSlotId& id) const;
    // Distinct ids.
    std::size_t size() const { return distinct_; }

    // The PDisks that hold VSlots, numbered from 0 in the order of their
    // first records: how many, the id of one, and the number of a record's.
    std::size_t pdisk_count() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    PDiskId pdisk_of_number(std::uint32_t number) const;
    std::uint32_t pdisk_number_of_record(int record) const { return pdisk_of_record_[static_cast<std::size_t>(record)]; }

private:
    struct Slot {
        std::uint32_t number;
        std::uint32_t record;
    };

    const NSorvanBlobStorage::TBaseConfig* base_ = nullptr;
    // PDisk -> its position in starts_.
    absl::flat_hash_map<PDiskId, std::uint32_t, IdHash> pdisks_;
    // Where each PDisk's slots begin in slots_, and where the last ones end.
    std::vector<std::uint32_t> starts_;
    // By PDisk, then by slot number and record order.
    std::vector<Slot> slots_;
    // Each record's PDisk number.
    std::vector<std::uint32_t> pdisk_of_record_;
    std::size_t distinct_ = 0;
};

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

inline const TVSlot* find_record(const VSlotIndex& index, const VSlotId& id) {
    return index.find(id);
}

}  // namespace vantel::listing
