#pragma once

// Bytes per (tablet, channel, group) gathered from the VDisks' pages, the
// cache file that keeps them between runs, and the rows of the report.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lib/table/row.h"

namespace vantel {

struct SampleKey {
    std::uint64_t tablet_id = 0;
    std::uint32_t channel = 0;
    std::uint32_t group_id = 0;
    std::string tablet_type;                 // empty when the tablet list does not know the tablet
    std::optional<std::string> pool_name;    // absent for a group of no known pool

    auto operator<=>(const SampleKey&) const = default;
};

// One size per VDisk of the group that reported the channel.
using SampleMap = std::map<SampleKey, std::vector<std::uint64_t>>;
// Group id -> slots of the group.
using GroupSizeMap = std::map<std::uint32_t, std::uint32_t>;

struct TabletUsage {
    SampleMap samples;
    GroupSizeMap group_sizes;
};

// Reads a cache file; throws std::runtime_error (or a JSON error) with the
// reason when it is missing or does not hold every member.
TabletUsage read_cache(const std::string& path);

// The cache text: indent 2, members sorted by name, group ids of
// "group_sizes_map" in numeric order.
std::string cache_text(const TabletUsage& usage);

// Writes the cache text to a temporary file next to `path` and renames it
// over `path`, so that a failed write never leaves a torn cache behind.
// Throws std::runtime_error with the reason.
void write_cache(const std::string& path, const TabletUsage& usage);

// One row per sample key: the sizes' sum scaled to the group's slots,
// divided by the number of sizes and rounded down.
table::Rows usage_rows(const TabletUsage& usage);

}  // namespace vantel
