// The pages a VDisk serves about what it holds, as pure functions of the
// slot: tablet channel sizes (generated from the slot's allocated size
// unless a scenario fixes them), the LogoBlobs statistics table, the
// blob index statistics and the efficiency page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/vdisk_content.h"

namespace sim {

// What the pages of one VDisk are made from.
struct VDiskSource {
    uint32_t node_id = 0;
    uint32_t pdisk_id = 0;
    uint32_t vslot_id = 0;
    uint32_t group_id = 0;
    uint64_t allocated_size = 0;       // the slot's AllocatedSize
    std::vector<uint64_t> tablet_ids;  // the cluster's tablets
    VDiskContent content;
};

// The scenario's tablets, or generated ones: every VDisk of a group holds
// the same channels, with data sizes that add up to about 80 % of the
// slot's allocated size. Deterministic for a given source.
std::vector<TabletChannels> vdisk_tablets(const VDiskSource& source);

// "12.5 MiB", "300 B": the size in the largest binary unit it reaches,
// with up to three decimals.
std::string size_text(uint64_t size);

// The page with type=stat&dbname=LogoBlobs: one table row per tablet
// channel with the tablet linked, the channel, a blob count and the size.
std::string stat_page_html(const std::vector<TabletChannels>& tablets);

// "vdisk/json/blobindexstat": the same sizes as JSON.
std::string blobindexstat_json(const std::vector<TabletChannels>& tablets);

// The VDisk's own page: statistics tables of its databases, the huge heap
// usage and state, and the chunk size.
std::string efficiency_page_html(const VDiskSource& source);

}  // namespace sim
