#include "lib/listing/member_records.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <absl/container/flat_hash_map.h>

#include "lib/listing/snapshot_index.h"

namespace vantel::listing {

namespace {

using NSorvanBlobStorage::TBaseConfig;

constexpr std::uint32_t kNoGroup = UINT32_MAX;

// The place of each PDisk id's last record.
using PDiskPlaces = absl::flat_hash_map<PDiskId, int, IdHash>;

PDiskPlaces place_pdisks(const TBaseConfig& base) {
    PDiskPlaces places;
    places.reserve(static_cast<std::size_t>(base.pdisk_size()));
    for (int i = 0; i < base.pdisk_size(); ++i) {
        places[get_pdisk_id(base.pdisk(i))] = i;
    }
    return places;
}

// A member's records from its VSlot record and its PDisk's place.
MemberRecords records_of(const TBaseConfig& base, const TVSlot* vslot, int pdisk_place) {
    return {vslot, pdisk_place < 0 ? nullptr : &base.pdisk(pdisk_place), pdisk_place};
}

int find_place(const PDiskPlaces& places, const PDiskId& id) {
    const auto it = places.find(id);
    return it == places.end() ? -1 : it->second;
}

// Where each group's members begin, and where the last ones end.
std::vector<std::size_t> member_starts(std::span<const TGroup* const> groups) {
    std::vector<std::size_t> starts(1, 0);
    starts.reserve(groups.size() + 1);
    for (const TGroup* group : groups) {
        starts.push_back(starts.back() + static_cast<std::size_t>(group->vslotid_size()));
    }
    return starts;
}

// Every member looked up by id: right whatever the order and repeats of
// the records.
std::vector<MemberRecords> by_lookup(const TBaseConfig& base, std::span<const TGroup* const> groups,
                                     std::size_t count, const VSlotIndex& vslots, const PDiskPlaces& pdisks) {
    std::vector<const NSorvanBlobStorage::TVSlotId*> ids;
    ids.reserve(count);
    for (const TGroup* group : groups) {
        for (const auto& id : group->vslotid()) {
            ids.push_back(&id);
        }
    }
    std::vector<MemberRecords> out(count);
    // Members come in group order and the records need not, so every
    // lookup may miss the cache: prefetch the table slots a few members ahead.
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kLookAhead < count) {
            const auto& ahead = *ids[i + kLookAhead];
            vslots.prefetch(get_vslot_id(ahead));
            pdisks.prefetch(get_pdisk_id(ahead));
        }
        out[i] = records_of(base, find_record(vslots, get_vslot_id(*ids[i])), find_place(pdisks, get_pdisk_id(*ids[i])));
    }
    return out;
}

// A group's place in the list by its id: a plain table when the ids lie
// close together (the dynamic groups are numbered from one base), a hash
// map otherwise.
class GroupPlaces {
public:
    // False when two groups share an id.
    bool build(std::span<const TGroup* const> groups) {
        if (groups.empty()) {
            return true;
        }
        const auto [low, high] = std::minmax_element(groups.begin(), groups.end(), [](const TGroup* a, const TGroup* b) {
            return a->groupid() < b->groupid();
        });
        base_ = (*low)->groupid();
        const std::uint64_t range = std::uint64_t{(*high)->groupid()} - base_ + 1;
        dense_ = range <= 4 * std::uint64_t{groups.size()} + 1024;
        if (dense_) {
            table_.assign(static_cast<std::size_t>(range), kNoGroup);
        } else {
            map_.reserve(groups.size());
        }
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const std::uint32_t id = groups[i]->groupid();
            if (dense_) {
                std::uint32_t& place = table_[id - base_];
                if (place != kNoGroup) {
                    return false;
                }
                place = static_cast<std::uint32_t>(i);
            } else if (!map_.try_emplace(id, static_cast<std::uint32_t>(i)).second) {
                return false;
            }
        }
        return true;
    }

    std::uint32_t find(std::uint32_t id) const {
        if (dense_) {
            return id >= base_ && id - base_ < table_.size() ? table_[id - base_] : kNoGroup;
        }
        const auto it = map_.find(id);
        return it == map_.end() ? kNoGroup : it->second;
    }

private:
    bool dense_ = true;
    std::uint32_t base_ = 0;
    std::vector<std::uint32_t> table_;
    absl::flat_hash_map<std::uint32_t, std::uint32_t> map_;
};

// With every VSlot id on one record only, the VSlot records are walked
// once and each is given to the members of the group it names that have
// its id, with the PDisk found once per PDisk rather than once per member.
// A member whose record names another group (or that has none) is looked
// up afterwards. Nothing when two groups share an id.
std::optional<std::vector<MemberRecords>> by_walk(const TBaseConfig& base, std::span<const TGroup* const> groups,
                                                  const std::vector<std::size_t>& starts, const VSlotIndex& vslots,
                                                  const PDiskPlaces& pdisks) {
    GroupPlaces places;
    if (!places.build(groups)) {
        return std::nullopt;
    }
    const std::size_t count = starts.back();
    // The ids beside one another, so that a group's are read in one or two
    // cache lines.
    std::vector<VSlotId> ids;
    ids.reserve(count);
    for (const TGroup* group : groups) {
        for (const auto& id : group->vslotid()) {
            ids.push_back(get_vslot_id(id));
        }
    }
    std::vector<int> pdisk_of_number(vslots.pdisk_count());
    for (std::size_t n = 0; n < pdisk_of_number.size(); ++n) {
        pdisk_of_number[n] = find_place(pdisks, vslots.pdisk_of_number(static_cast<std::uint32_t>(n)));
    }
    std::vector<MemberRecords> out(count);
    const int vslot_count = base.vslot_size();
    for (int r = 0; r < vslot_count; ++r) {
        // The members of a record a few ahead, which may lie anywhere.
        if (r + kLookAhead < vslot_count) {
            const std::uint32_t ahead = places.find(base.vslot(r + kLookAhead).groupid());
            if (ahead != kNoGroup) {
                __builtin_prefetch(ids.data() + starts[ahead]);
                __builtin_prefetch(out.data() + starts[ahead], 1);
            }
        }
        const TVSlot& vslot = base.vslot(r);
        const std::uint32_t place = places.find(vslot.groupid());
        if (place == kNoGroup) {
            continue;
        }
        const VSlotId id = get_vslot_id(vslot.vslotid());
        for (std::size_t k = starts[place]; k < starts[place + 1]; ++k) {
            if (ids[k] == id) {
                out[k] = records_of(base, &vslot, pdisk_of_number[vslots.pdisk_number_of_record(r)]);
            }
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (out[k].vslot == nullptr) {
            out[k] = records_of(base, find_record(vslots, ids[k]),
                                find_place(pdisks, PDiskId{std::get<0>(ids[k]), std::get<1>(ids[k])}));
        }
    }
    return out;
}

}  // namespace

std::vector<MemberRecords> find_member_records(const TBaseConfig& base, std::span<const TGroup* const> groups) {
    const std::vector<std::size_t> starts = member_starts(groups);
    const VSlotIndex vslots = index_vslots(base);
    const PDiskPlaces pdisks = place_pdisks(base);
    if (vslots.size() == static_cast<std::size_t>(base.vslot_size())) {
        if (auto walked = by_walk(base, groups, starts, vslots, pdisks)) {
            return std::move(*walked);
        }
    }
    return by_lookup(base, groups, starts.back(), vslots, pdisks);
}

}  // namespace vantel::listing
