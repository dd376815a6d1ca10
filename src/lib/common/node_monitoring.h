#pragma once

// Live state from the nodes' monitoring pages, queried in batches of nodes.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/common/ids.h"
#include "lib/common/ordered_map.h"
#include "lib/common/snapshot_maps.h"
#include "lib/common/vdisk_info_digest.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

// Merged entries of one entity, keyed by a JSON number, text or array of
// key values (for example [NodeId, PDiskId] for pdiskinfo), in the order in
// which keys were first seen.
using JsonInfoMap = OrderedMap<nlohmann::json, nlohmann::json>;

// Queries "viewer/json/<entity>" (pdiskinfo, sysinfo, vdiskinfo, tabletinfo,
// bsgroupinfo) for the nodes, every node of the base config when absent.
JsonInfoMap fetch_json_info(const std::string& entity,
                            const std::optional<std::vector<std::uint32_t>>& nodes = std::nullopt, int enums = 1);

// fetch_json_info("vdiskinfo", nodes) read into a digest of what each
// VDisk slot's node reports of it (see digest_vdisk_info). `expected_slots`,
// the number of slots the nodes hold, tells how big their answers will be:
// nodes with many are asked a few at a time.
VDiskInfoDigest fetch_vdisk_info_digest(const std::vector<std::uint32_t>& nodes, std::size_t expected_slots = 0);

// A 32-bit id as a node wrote it: a JSON number from 0 to 4294967295.
// Anything else (negative, fractional, larger, not a number) is nullopt,
// never a value cut down to another object's id.
std::optional<std::uint32_t> json_u32(const nlohmann::json& value);
// An id up to `max` as a node wrote it: a JSON number or its plain decimal
// text (no sign, blank or anything after the digits); otherwise nullopt.
std::optional<std::uint64_t> json_id(const nlohmann::json& value, std::uint64_t max);

// Merges one answer of "viewer/json/<entity>" (node id text -> that node's
// report) into result, by the entity's merge rule; returns the nodes whose
// report held the entity's section, in the answer's order.
std::vector<std::uint32_t> merge_node_reports(const std::string& entity, const nlohmann::ordered_json& answer,
                                              JsonInfoMap& result);

// NodeId -> "host:port" of each node's own monitoring endpoint.
OrderedMap<std::uint32_t, std::string> fetch_node_mon_map(
    const std::optional<std::vector<std::uint32_t>>& nodes = std::nullopt);

// VSlots named by "[%08x:_:%u:%u:%u]" or "[%08x:%u:%u:%u:%u]" texts; one text
// may hold several ids separated by whitespace.
std::vector<NSorvanBlobStorage::TBaseConfig::TVSlot> get_vslots_by_vdisk_ids(
    const NSorvanBlobStorage::TBaseConfig& base, const std::vector<std::string>& vdisk_ids);

// Groups among group_ids whose VDisks are all READY for the controller and
// reported OK and replicated by their nodes. node_mon_map is not used.
std::set<std::uint32_t> filter_healthy_groups(
    const std::set<std::uint32_t>& group_ids, const OrderedMap<std::uint32_t, std::string>& node_mon_map,
    const NSorvanBlobStorage::TBaseConfig& base, const VSlotRecords& vslots);

}  // namespace vantel
