/*
 * Builds the progress lines of cluster balance as strings and leaves printing to the caller. Lines
 * that list several items share one joining helper, while each function adds its own prefix and
 * brackets. The numbers are printed as passed in.
 */
#include "lib/balance/messages.h"

namespace vantel::balance {

namespace {

// Formats the items in the order of the range. An empty range gives an empty string, so a caller
// with brackets prints them with nothing between.
template <class Range, class Format>
std::string joined(const Range& items, const std::string& separator, Format&& format) {
    std::string out;
    for (const auto& item : items) {
        // An empty result marks the first item, which works because each formatter used here
        // returns some text.
        if (!out.empty()) {
            out += separator;
        }
        out += format(item);
    }
    return out;
}

}  // namespace

// Keys are already negative and ascending, so the groups with the most slots down come first.
std::string non_ready_histogram_text(const std::map<int, int>& histogram) {
    return "Number of non READY vdisks -> number of groups: [" +
           joined(histogram, ", ",
                  [](const auto& entry) {
                      return "(" + std::to_string(entry.first) + ", " + std::to_string(entry.second) + ")";
                  }) +
           "]";
}

std::string replication_wait_text(std::size_t excess) {
    return "Waiting for " + std::to_string(excess) + " pdisks to finish replication...";
}

std::string replicating_pdisks_text(const std::vector<PDiskId>& pdisks) {
    return "Replicating pdisks: " + joined(pdisks, ", ", pdisk_id_text);
}

// The set makes the ids ascending whatever order they were added in.
std::string unhealthy_groups_text(const std::set<std::uint32_t>& groups) {
    return "Skipping vdisks from unhealthy groups: {" +
           joined(groups, ", ", [](std::uint32_t id) { return std::to_string(id); }) + "}";
}

std::string usage_histogram_text(const std::map<std::uint32_t, std::uint32_t>& histogram) {
    return "Number of used slots -> number pdisks: " +
           joined(histogram, " ", [](const auto& entry) {
               return std::to_string(entry.first) + "=>" + std::to_string(entry.second);
           });
}

std::string checking_text(const VSlotId& vslot, std::uint32_t usage) {
    // The first two parts of a VSlot id name its PDisk, so the PDisk needs no argument: (1, 1000,
    // 1002) lies on (1, 1000).
    const auto [node, pdisk, slot] = vslot;
    return "Checking to relocate vdisk from vslot (" + std::to_string(node) + ", " + std::to_string(pdisk) + ", " +
           std::to_string(slot) + ") on pdisk (" + std::to_string(node) + ", " + std::to_string(pdisk) +
           ") with slot usage " + std::to_string(usage);
}

// The target's usage includes donors, as the limit check does. A PDisk without an expected count
// shows slot limit 0.
std::string slot_limit_notice_text(const PDiskId& from, const PDiskId& to, std::uint32_t to_usage_with_donors,
                                   std::uint32_t to_expected) {
    return "NOTICE: Attempted to reassign vdisk from pdisk " + pdisk_id_text(from) + " to pdisk " + pdisk_id_text(to) +
           " with slot usage " + std::to_string(to_usage_with_donors) + " and slot limit " +
           std::to_string(to_expected) + " on latter";
}

std::string relocated_text(const PDiskId& from, const PDiskId& to, std::uint32_t from_usage, std::uint32_t to_usage) {
    return "Relocated vdisk from pdisk " + pdisk_id_text(from) + " to pdisk " + pdisk_id_text(to) + " with slot usages (" +
           std::to_string(from_usage) + " -> " + std::to_string(to_usage) + ")";
}

}  // namespace vantel::balance
