#pragma once

// The base configuration and the storage pools, read in one request.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <google/protobuf/arena.h>

#include "lib/common/ordered_map.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

// The controller's answer is parsed onto an arena that the snapshot owns,
// and BaseConfig refers into it: on a big cluster the record is hundreds of
// megabytes, and neither a copy nor freeing it message by message is cheap.
struct Snapshot {
    // An empty base configuration on a fresh arena.
    Snapshot();
    // Takes the arena; base must live on it.
    Snapshot(std::unique_ptr<google::protobuf::Arena> arena, NSorvanBlobStorage::TBaseConfig& base);
    Snapshot(Snapshot&& other) noexcept;
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    Snapshot& operator=(Snapshot&&) = delete;

private:
    std::unique_ptr<google::protobuf::Arena> arena_;  // declared first: BaseConfig lives on it

public:
    NSorvanBlobStorage::TBaseConfig& BaseConfig;
    std::vector<NSorvanBlobStorage::TDefineStoragePool> StoragePools;  // of every box, in the controller's order
};

// Large arena blocks: an answer that holds a base configuration fills
// hundreds of megabytes on a big cluster.
google::protobuf::ArenaOptions snapshot_arena_options();

// While one lives, the blocks of a freed snapshot arena are kept for the
// next arena made with snapshot_arena_options(), which then parses into
// memory already mapped; the last one to go frees what is kept. For a
// command that reads a second answer as big as the snapshot after freeing
// it.
class SnapshotArenaBlockReuse {
public:
    SnapshotArenaBlockReuse();
    ~SnapshotArenaBlockReuse();
    SnapshotArenaBlockReuse(const SnapshotArenaBlockReuse&) = delete;
    SnapshotArenaBlockReuse& operator=(const SnapshotArenaBlockReuse&) = delete;

    // What the kept blocks can hold, of every SnapshotArenaBlockReuse.
    static std::size_t kept_bytes();
};

// Cached under one key (whatever the flags) only when cache is passed as
// true; otherwise always a fresh request that stores nothing.
std::shared_ptr<const Snapshot> fetch_base_config_and_storage_pools(bool retrieve_devices = false,
                                                                    bool virtual_groups_only = false,
                                                                    std::optional<bool> cache = std::nullopt);

// The snapshot's base configuration, through the cache by default.
std::shared_ptr<const NSorvanBlobStorage::TBaseConfig> fetch_base_config(bool retrieve_devices = false,
                                                                        bool virtual_groups_only = false,
                                                                        bool cache = true);

// NodeId -> Fqdn of the nodes of fetch_base_config().
OrderedMap<std::uint32_t, std::string> fetch_node_to_fqdn_map();

}  // namespace vantel
