#include "lib/listing/snapshot_index.h"

#include <unordered_map>

namespace vantel::listing {

namespace {

std::size_t mix(std::uint64_t x) {
    // splitmix64 finalizer: ids are small and dense, so spread their bits.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return static_cast<std::size_t>(x);
}

}  // namespace

std::size_t IdHash::operator()(const PDiskId& id) const {
    return mix((std::uint64_t{std::get<0>(id)} << 32) | std::get<1>(id));
}

std::size_t IdHash::operator()(const VSlotId& id) const {
    return mix(((std::uint64_t{std::get<0>(id)} << 32) | std::get<1>(id)) ^ mix(std::get<2>(id)));
}

PDiskIndex index_pdisks(const NSorvanBlobStorage::TBaseConfig& base) {
    PDiskIndex index;
    index.reserve(base.pdisk_size());
    for (const auto& pdisk : base.pdisk()) {
        index[get_pdisk_id(pdisk)] = &pdisk;
    }
    return index;
}

VSlotIndex index_vslots(const NSorvanBlobStorage::TBaseConfig& base) {
    VSlotIndex index;
    const int count = base.vslot_size();
    index.reserve(count);
    // A million inserts land at random places in the table: bring each
    // place into the cache a few inserts ahead of the insert itself.
    std::vector<VSlotId> ids;
    ids.reserve(count);
    for (const auto& vslot : base.vslot()) {
        ids.push_back(get_vslot_id(vslot.vslotid()));
    }
    for (int i = 0; i < count; ++i) {
        if (i + kLookAhead < count) {
            index.prefetch(ids[i + kLookAhead]);
        }
        index[ids[i]] = &base.vslot(i);
    }
    return index;
}

std::vector<const TVSlot*> distinct_vslots(const NSorvanBlobStorage::TBaseConfig& base, const VSlotIndex& index) {
    std::vector<const TVSlot*> out;
    out.reserve(index.size());
    if (index.size() == static_cast<std::size_t>(base.vslot_size())) {
        for (const auto& vslot : base.vslot()) {
            out.push_back(&vslot);
        }
        return out;
    }
    std::unordered_map<VSlotId, bool, IdHash> placed;
    for (const auto& vslot : base.vslot()) {
        const VSlotId id = get_vslot_id(vslot.vslotid());
        if (placed.emplace(id, true).second) {
            out.push_back(index.at(id));
        }
    }
    return out;
}

std::vector<const TGroup*> dynamic_groups(const NSorvanBlobStorage::TBaseConfig& base) {
    std::vector<const TGroup*> out;
    std::unordered_map<std::uint32_t, std::size_t> position;
    for (const auto& group : base.group()) {
        if (!is_dynamic_group(group.groupid())) {
            continue;
        }
        const auto [it, added] = position.emplace(group.groupid(), out.size());
        if (added) {
            out.push_back(&group);
        } else {
            out[it->second] = &group;
        }
    }
    return out;
}

}  // namespace vantel::listing
