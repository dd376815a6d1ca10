/*
 * Turns one base configuration into per-PDisk slot counts and into the checks that can hold a
 * balance pass back. count_layout gathers the counts once, and the overpopulation list and the
 * usage histogram read them. The checks on slot states walk the configuration itself and need no
 * counts.
 */
#include "lib/balance/layout_counts.h"

#include <algorithm>
#include <set>

namespace vantel::balance {

namespace {

std::uint32_t value_or_zero(const OrderedMap<PDiskId, std::uint32_t>& map, const PDiskId& key) {
    const std::uint32_t* value = map.find(key);
    return value ? *value : 0;
}

}  // namespace

std::uint32_t LayoutCounts::used(const PDiskId& pdisk) const {
    return value_or_zero(usage, pdisk);
}

std::uint32_t LayoutCounts::used_with_donors(const PDiskId& pdisk) const {
    return value_or_zero(usage_with_donors, pdisk);
}

std::uint32_t LayoutCounts::expected(const PDiskId& pdisk) const {
    const TPDisk* const* record = pdisks.find(pdisk);
    return record ? (*record)->expectedslotcount() : 0;
}

VSlotRecords LayoutCounts::vslot_records() const {
    // The lambda captures `this`, so the records must not be used once these counts are moved or
    // destroyed.
    return {.distinct = vslots, .find = [this](const VSlotId& id) { return vslot_index.find(id); }};
}

LayoutCounts count_layout(const NSorvanBlobStorage::TBaseConfig& base) {
    LayoutCounts counts{
        .pdisks = {},
        .vslot_index = listing::VSlotIndex(base),
        .vslots = {},
        .usage = build_pdisk_usage_map(base, false),
        .usage_with_donors = build_pdisk_usage_map(base, true),
    };
    // A later record of an id replaces an earlier one in the earlier one's place.
    counts.pdisks.reserve(base.pdisk_size());
    for (const auto& pdisk : base.pdisk()) {
        counts.pdisks.insert_or_assign(get_pdisk_id(pdisk), &pdisk);
    }
    // Comes after the initializer because it needs the index built there.
    counts.vslots = listing::distinct_vslots(base, counts.vslot_index);
    return counts;
}

std::map<int, int> non_ready_slot_histogram(const NSorvanBlobStorage::TBaseConfig& base) {
    std::map<std::uint32_t, int> non_ready_per_group;
    for (const auto& vslot : base.vslot()) {
        if (vslot.status() != "READY") {
            ++non_ready_per_group[vslot.groupid()];
        }
    }
    std::map<int, int> histogram;
    for (const auto& [group, count] : non_ready_per_group) {
        // Negated counts sort the worst groups first: three slots not READY give key -3, ahead of
        // -1. has_degraded_group relies on this and looks at the first key only.
        ++histogram[-count];
    }
    return histogram;
}

bool has_degraded_group(const std::map<int, int>& non_ready_histogram) {
    return !non_ready_histogram.empty() && non_ready_histogram.begin()->first <= -2;
}

std::vector<PDiskId> replicating_pdisks(const NSorvanBlobStorage::TBaseConfig& base) {
    // The set drops repeats of a PDisk and gives the ascending order.
    std::set<PDiskId> pdisks;
    for (const auto& vslot : base.vslot()) {
        if (vslot.status() != "READY" && vslot.status() != "ERROR") {
            pdisks.insert(get_pdisk_id(vslot.vslotid()));
        }
    }
    return {pdisks.begin(), pdisks.end()};
}

std::vector<PDiskId> overpopulated_pdisks(const LayoutCounts& counts) {
    std::vector<PDiskId> out;
    for (const auto& [id, pdisk] : counts.pdisks) {
        const std::uint32_t expected = pdisk->expectedslotcount();
        // A PDisk exactly at its expected count is not over it: 2 of 2 stays out, 3 of 2 is
        // listed.
        if (expected != 0 && counts.used(id) > expected) {
            out.push_back(id);
        }
    }
    return out;
}

std::map<std::uint32_t, std::uint32_t> usage_histogram(const LayoutCounts& counts) {
    std::map<std::uint32_t, std::uint32_t> histogram;
    for (const auto& [id, pdisk] : counts.pdisks) {
        // A PDisk without slots is counted too, under key 0.
        ++histogram[counts.used(id)];
    }
    return histogram;
}

bool has_pdisk_used_at_most(const std::map<std::uint32_t, std::uint32_t>& histogram, std::int64_t limit) {
    // The first key is the lowest usage, so one comparison answers for the whole map. It is made
    // in signed 64 bits, where a usage keeps its value.
    return limit >= 0 && !histogram.empty() && static_cast<std::int64_t>(histogram.begin()->first) <= limit;
}

}  // namespace vantel::balance
