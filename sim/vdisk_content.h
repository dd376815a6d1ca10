// What a scenario may fix about the data a VDisk holds and the pages it
// serves, under nodes.<NodeId>.vdisks."<PDiskId>:<VSlotId>":
//
//   "tablets":         [{"TabletId": "<decimal>", "Channels": [data size of channel 0, 1, ...]}]
//   "efficiency_page": raw HTML of the VDisk's page, served as is
//   "stat_page":       raw HTML of the page with type=stat&dbname=LogoBlobs
//   "pages_fail":      true: every page of the VDisk answers HTTP 500 (statistics,
//                      getblob and vdisk_stream)
//
// Whatever is left out is generated from the slot's configuration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct TabletChannels {
    uint64_t tablet_id = 0;
    std::vector<uint64_t> channel_sizes;  // data bytes of channel 0, 1, ...

    bool operator==(const TabletChannels&) const = default;
};

struct VDiskContent {
    std::optional<std::vector<TabletChannels>> tablets;
    std::optional<std::string> efficiency_page;
    std::optional<std::string> stat_page;
    bool pages_fail = false;

    bool operator==(const VDiskContent&) const = default;
};

// Whether `field` is one of the keys above.
bool is_vdisk_content_field(const std::string& field);

// Reads one of the keys above into `content`; throws std::invalid_argument
// naming `where` when the value does not fit.
void parse_vdisk_content_field(const std::string& field, const nlohmann::json& value, VDiskContent& content,
                               const std::string& where);

// Adds the keys that `content` sets to a VDisk's scenario object.
void dump_vdisk_content(const VDiskContent& content, nlohmann::json& out);

}  // namespace sim
