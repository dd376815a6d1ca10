#pragma once

// When each storage node last started, from the nodes' own "sysinfo".

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "lib/common/node_monitoring.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

// Nodes that host PDisks, in ascending id order.
std::vector<std::uint32_t> storage_nodes(const NSorvanBlobStorage::TBaseConfig& base);

// The StartTime of a one-node "sysinfo" answer; absent when the answer
// holds another number of nodes or no readable StartTime.
std::optional<std::int64_t> start_time_of(const JsonInfoMap& sysinfo);

// Storage node -> StartTime, one "sysinfo" request per node; absent as soon
// as one node does not tell.
std::optional<std::map<std::uint32_t, std::int64_t>> fetch_start_time_map(
    const NSorvanBlobStorage::TBaseConfig& base);

}  // namespace vantel
