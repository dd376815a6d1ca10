// The blob pages of a VDisk, served by the node that holds its slot:
//  - vdisk/json/getblob?node_id&pdisk_id&vslot_id&from&to&internals:
//    {"logoblobs": [{"id", "status", "ingress"}, ...]} for the blobs whose
//    ids lie in from..to (ids compare by their numbers);
//  - vdisk_stream?pdiskId&vdiskSlotId&sessionId: successive chunks of the
//    VDisk's metadata per session, then empty answers; "ERROR" throughout
//    for a VDisk whose stream is set to fail.
// A VDisk without scenario content gets generated blobs and chunks, a pure
// function of its place in its group.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/cluster_state.h"
#include "sim/node_pages.h"

namespace sim {

// Whether `path` is one of the blob pages.
bool is_vdisk_blob_page(const std::string& path);

// Answers a blob page sent to the address of `answering_node`.
PageResult vdisk_blob_page(ClusterState& state, std::optional<uint32_t> answering_node, const std::string& path,
                           const Params& params);

// Scenario keys of a VDisk: "blobs" (list of {"id", "status", "ingress"})
// and "stream" (list of base64 chunks, or the text "ERROR"). Returns false
// for any other key; throws std::invalid_argument for a malformed value.
bool parse_vdisk_blob_key(const std::string& key, const nlohmann::json& value, const std::string& where,
                          VDiskBlobContent& content);

// Writes the keys that are set back in scenario form.
void dump_vdisk_blob_keys(const VDiskBlobContent& content, nlohmann::json& out);

}  // namespace sim
