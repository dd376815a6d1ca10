/*
 * Builds the lookup structures over one snapshot and the lists derived from them. They hold
 * pointers or record numbers into the snapshot rather than copies, so it must outlive them and
 * stay unchanged. The VSlot index groups records by PDisk with a counting pass and a placing pass,
 * then sorts each PDisk's slots so that lookups can use binary search.
 */
#include "lib/listing/snapshot_index.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace vantel::listing {

PDiskIndex index_pdisks(const NSorvanBlobStorage::TBaseConfig& base) {
    PDiskIndex index;
    index.reserve(base.pdisk_size());
    for (const auto& pdisk : base.pdisk()) {
        index[get_pdisk_id(pdisk)] = &pdisk;
    }
    return index;
}

// For records A:5, B:7, A:5 the PDisk numbers are 0, 1, 0 and starts_ goes from the counts 0, 2, 1
// to the sums 0, 2, 3. A's slots are then {5, 0}, {5, 2}, B's is {7, 1}, and two ids are distinct.
VSlotIndex::VSlotIndex(const NSorvanBlobStorage::TBaseConfig& base) : base_(&base) {
    const auto count = static_cast<std::uint32_t>(base.vslot_size());
    // First pass: each record's PDisk and slot number, and how many slots
    // each PDisk has (counted in the entry after its own, summed below into
    // where it starts). The records are read once: they lie far apart.
    std::vector<std::uint32_t>& pdisk_of = pdisk_of_record_;
    pdisk_of.resize(count);
    std::vector<std::uint32_t> number_of(count);
    // The single leading zero keeps starts_ one longer than the number of PDisks, so its size less
    // one is the next PDisk number.
    starts_.assign(1, 0);
    pdisks_.reserve(static_cast<std::size_t>(base.pdisk_size()));
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto& id = base.vslot(static_cast<int>(i)).vslotid();
        const auto [it, added] =
            pdisks_.try_emplace(PDiskId{id.nodeid(), id.pdiskid()}, static_cast<std::uint32_t>(starts_.size() - 1));
        if (added) {
            starts_.push_back(0);
        }
        ++starts_[it->second + 1];
        pdisk_of[i] = it->second;
        number_of[i] = id.vslotid();
    }
    std::partial_sum(starts_.begin(), starts_.end(), starts_.begin());
    // Second pass: the slots in their PDisk's place, in record order.
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    slots_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        slots_[next[pdisk_of[i]]++] = {number_of[i], i};
    }
    distinct_ = count;
    for (std::size_t k = 0; k + 1 < starts_.size(); ++k) {
        const auto first = slots_.begin() + starts_[k];
        const auto last = slots_.begin() + starts_[k + 1];
        // Records of one slot number stay in record order.
        std::sort(first, last, [](const Slot& a, const Slot& b) {
            return a.number != b.number ? a.number < b.number : a.record < b.record;
        });
        // Equal numbers are now neighbours, and each equal pair takes one off: three records of an
        // id count as one.
        for (auto it = first; it != last && it + 1 != last; ++it) {
            if (it->number == (it + 1)->number) {
                --distinct_;
            }
        }
    }
}

// With slot numbers 3, 5, 5, 8, a search for 5 stops at the 8 and steps back to the later 5. A
// search for 4 steps back to the 3 and finds nothing.
const TVSlot* VSlotIndex::find(const VSlotId& id) const {
    const auto it = pdisks_.find(PDiskId{std::get<0>(id), std::get<1>(id)});
    if (it == pdisks_.end()) {
        return nullptr;
    }
    const Slot* first = slots_.data() + starts_[it->second];
    const Slot* last = slots_.data() + starts_[it->second + 1];
    const std::uint32_t number = std::get<2>(id);
    // Past the slot number's last record.
    const Slot* past =
        std::upper_bound(first, last, number, [](std::uint32_t value, const Slot& slot) { return value < slot.number; });
    // The first test must come first: with no slot at or below the number there is nothing to step
    // back to.
    if (past == first || (past - 1)->number != number) {
        return nullptr;
    }
    return &base_->vslot(static_cast<int>((past - 1)->record));
}

// The number must be below pdisk_count(). A PDisk is entered only along with a record, so its
// first slot exists.
PDiskId VSlotIndex::pdisk_of_number(std::uint32_t number) const {
    return get_pdisk_id(base_->vslot(static_cast<int>(slots_[starts_[number]].record)).vslotid());
}

void VSlotIndex::prefetch(const VSlotId& id) const {
    pdisks_.prefetch(PDiskId{std::get<0>(id), std::get<1>(id)});
}

VSlotIndex index_vslots(const NSorvanBlobStorage::TBaseConfig& base) {
    return VSlotIndex(base);
}

std::vector<const TVSlot*> distinct_vslots(const NSorvanBlobStorage::TBaseConfig& base, const VSlotIndex& index) {
    std::vector<const TVSlot*> out;
    out.reserve(index.size());
    // As many distinct ids as records means no id repeats, and the map below can be skipped.
    if (index.size() == static_cast<std::size_t>(base.vslot_size())) {
        for (const auto& vslot : base.vslot()) {
            out.push_back(&vslot);
        }
        return out;
    }
    std::unordered_map<VSlotId, bool, IdHash> placed;
    for (const auto& vslot : base.vslot()) {
        const VSlotId id = get_vslot_id(vslot.vslotid());
        // Succeeds only at an id's first record, which fixes its place, while find supplies the
        // last record. The index must therefore be of the same snapshot.
        if (placed.emplace(id, true).second) {
            out.push_back(index.find(id));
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
        // Remembers where the group will stand in out, so that a later record can replace it there
        // without changing the order.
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
