/*
 * Reduces each group to its smallest fair share and its largest and smallest use, then combines
 * the groups into one ratio and into a list that yields the maximum, mean and deviation. A fair
 * share is a PDisk's total size divided by its slot count: 1200 bytes and 2 slots give 600. The
 * slot counts are hashed once beforehand and then shared through the maps, which should describe
 * the same snapshot as the groups.
 */
#include "lib/listing/estimated_usage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantel::listing {

SlotCountIndex index_slot_counts(const OrderedMap<PDiskId, std::uint32_t>& counts) {
    SlotCountIndex index;
    index.reserve(counts.size());
    for (const auto& [id, count] : counts) {
        index.emplace(id, count);
    }
    return index;
}

EstimatedUsage calculate_estimated_usage(const std::vector<const TGroup*>& groups, const EstimateMaps& maps) {
    double fair_sum = 0;  // F
    double used_sum = 0;  // U
    std::vector<double> per_group;  // L: the smallest VDisk against the smallest fair share
    per_group.reserve(groups.size());

    for (const TGroup* group : groups) {
        bool taken = false;
        // Infinity lets the first member found replace the starting value.
        double min_fair = std::numeric_limits<double>::infinity();
        double max_used = 0;
        double min_used = std::numeric_limits<double>::infinity();
        for (const auto& id : group->vslotid()) {
            const TPDisk* pdisk = find_record(maps.pdisks, get_pdisk_id(id));
            const TVSlot* vslot = find_record(maps.vslots, get_vslot_id(id));
            // A member lacking either record is left out of the minima and maxima but still counts
            // in the group's size below.
            if (pdisk == nullptr || vslot == nullptr) {
                continue;
            }
            const auto slots = maps.slot_counts.find(get_pdisk_id(id));
            const double slot_count = slots != maps.slot_counts.end() ? slots->second : 0;
            const double fair = static_cast<double>(pdisk->pdiskmetrics().totalsize()) / slot_count;
            const double used = static_cast<double>(vslot->vdiskmetrics().allocatedsize());
            // A slot count of 0 makes the share infinite, or NaN for a zero size. Neither lowers
            // min_fair, since std::min keeps its first argument unless the second is smaller.
            min_fair = std::min(min_fair, fair);
            max_used = std::max(max_used, used);
            min_used = std::min(min_used, used);
            taken = true;
        }
        // Without this reset the infinite starting value would reach fair_sum and spoil the ratio
        // for the whole pool.
        if (!taken) {
            min_fair = 0;
            max_used = 0;
            min_used = 0;
        }
        const double members = group->vslotid_size();
        fair_sum += min_fair * members;
        used_sum += max_used * members;
        // A group without a usable share still adds a 0, so the list has one entry per group.
        per_group.push_back(min_fair > 0 ? min_used / min_fair : 0.0);
    }

    EstimatedUsage result;
    result.estimated_usage = fair_sum != 0 ? used_sum / fair_sum : 0.0;
    // An empty list has no largest element to dereference and would make the mean a division by
    // zero.
    if (!per_group.empty()) {
        result.max_vdisk_estimated_usage = *std::max_element(per_group.begin(), per_group.end());
        double sum = 0;
        for (const double x : per_group) {
            sum += x;
        }
        const double count = static_cast<double>(per_group.size());
        const double mean = sum / count;
        double squares = 0;
        for (const double x : per_group) {
            squares += (x - mean) * (x - mean);
        }
        result.mean_vdisk_estimated_usage = mean;
        result.stddev_vdisk_estimated_usage = std::sqrt(squares / count);
    }
    // Rounded up to whole groups: 2 groups at 0.9 give 2.117 and so 3.
    result.groups_for_estimated_usage_85 = static_cast<std::int64_t>(
        std::ceil(static_cast<double>(per_group.size()) * result.estimated_usage / 0.85));
    return result;
}

}  // namespace vantel::listing
