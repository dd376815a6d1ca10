#pragma once

// How many bytes each tablet channel keeps on one VDisk, read from the
// VDisk's own monitoring pages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vantel {

struct TabletChannelSample {
    std::uint64_t tablet_id = 0;
    std::uint32_t channel = 0;
    std::uint64_t size = 0;

    bool operator==(const TabletChannelSample&) const = default;
};

// "actors/pdisks/pdisk%09u": the PDisk's page on its node. The write_*
// forms need room for kIdTextMax characters (see ids.h).
std::string pdisk_page_path(std::uint32_t pdisk_id);
char* write_pdisk_page_path(char* out, std::uint32_t pdisk_id);
// "actors/vdisks/vdisk%09u_%09u": the VDisk's page on its node.
std::string vdisk_page_path(std::uint32_t pdisk_id, std::uint32_t vslot_id);
char* write_vdisk_page_path(char* out, std::uint32_t pdisk_id, std::uint32_t vslot_id);

// x without a leading "<small>" and a trailing "</small>" when it has both.
std::string strip_small(std::string_view x);

// "1.5 KiB" -> 1536: a decimal fraction and a binary unit (or "B"),
// truncated toward zero. Throws std::runtime_error for any other text.
std::uint64_t size_with_unit(std::string_view text);

// Samples of a "vdisk/json/blobindexstat" answer. Throws std::runtime_error
// when the answer has no "stat".
std::vector<TabletChannelSample> read_blobindexstat(const nlohmann::json& answer);

// Samples of the tablet table of the VDisk page with type=stat and
// dbname=LogoBlobs. Throws std::runtime_error naming what does not fit.
std::vector<TabletChannelSample> read_vdisk_stat_table(const std::string& body);

// The samples from "vdisk/json/blobindexstat" on any endpoint.
std::vector<TabletChannelSample> parse_vdisk_storage_from_http_api(std::uint32_t node_id, std::uint32_t pdisk_id,
                                                                   std::uint32_t vslot_id);
// The samples from the VDisk's stat page on its node.
std::vector<TabletChannelSample> parse_vdisk_storage_legacy(const std::string& host, std::uint32_t pdisk_id,
                                                            std::uint32_t vslot_id);

// The samples of one VDisk through the HTTP API with --http, else through
// its stat page; after any failure (transport included) prints a "Failed to
// parse VDisk storage" line on standard error and returns absent.
std::optional<std::vector<TabletChannelSample>> parse_vdisk_storage(const std::string& host, std::uint32_t node_id,
                                                                    std::uint32_t pdisk_id,
                                                                    std::uint32_t vslot_id);

}  // namespace vantel
