#pragma once

// Progress lines of cluster balance.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/common/ids.h"

namespace vantel::balance {

// "Number of non READY vdisks -> number of groups: [(-2, 1), (-1, 3)]"
std::string non_ready_histogram_text(const std::map<int, int>& histogram);

// "Waiting for 2 pdisks to finish replication..."
std::string replication_wait_text(std::size_t excess);

// "Replicating pdisks: [1:1000], [2:1000]"
std::string replicating_pdisks_text(const std::vector<PDiskId>& pdisks);

// "Skipping vdisks from unhealthy groups: {2147483648, 2147483650}"
std::string unhealthy_groups_text(const std::set<std::uint32_t>& groups);

// "Number of used slots -> number pdisks: 0=>2 3=>8"
std::string usage_histogram_text(const std::map<std::uint32_t, std::uint32_t>& histogram);

// "Checking to relocate vdisk from vslot (1, 1000, 1001) on pdisk (1, 1000) with slot usage 3"
std::string checking_text(const VSlotId& vslot, std::uint32_t usage);

// The controller's target would pass its expected slot count.
std::string slot_limit_notice_text(const PDiskId& from, const PDiskId& to, std::uint32_t to_usage_with_donors,
                                   std::uint32_t to_expected);

// "Relocated vdisk from pdisk [1:1000] to pdisk [5:1000] with slot usages (3 -> 0)"
std::string relocated_text(const PDiskId& from, const PDiskId& to, std::uint32_t from_usage, std::uint32_t to_usage);

}  // namespace vantel::balance
