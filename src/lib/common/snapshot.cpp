/*
 * Reads the base configuration and the storage pools from the controller and hands them out as a
 * shared, read-only snapshot. One request carries both queries, and the answer is parsed onto an
 * arena whose blocks come from a process-wide pool. The snapshot then takes over the arena, so the
 * configuration is never copied, and the narrower fetch functions are built on the same call.
 */
#include "lib/common/snapshot.h"

#include "lib/commands/errors.h"
#include "lib/common/arena_block_pool.h"
#include "lib/common/bsc_channel.h"
#include "lib/transport/request_cache.h"
#include "lib/common/snapshot_maps.h"

namespace vantel {

namespace {

// The largest value of the type, sent as the box id to ask for the pools of every box.
constexpr std::uint64_t kEveryBox = 18446744073709551615ull;

// Never destroyed: a cached snapshot may give its blocks back at exit,
// after static objects are gone.
ArenaBlockPool& snapshot_block_pool() {
    static ArenaBlockPool* const pool = new ArenaBlockPool;
    return *pool;
}

// The arena options take plain function pointers, so these two functions are the arena's way to
// the shared pool.
void* allocate_snapshot_block(std::size_t size) {
    return snapshot_block_pool().allocate(size);
}

void deallocate_snapshot_block(void* block, std::size_t size) {
    snapshot_block_pool().deallocate(block, size);
}

Snapshot query_snapshot(bool retrieve_devices, bool virtual_groups_only) {
    NSorvanBlobStorage::TConfigRequest request;
    request.set_rollback(true);  // a read: nothing is applied
    // The order of the commands matters: the statuses are read by position below, 0 for
    // QueryBaseConfig and 1 for ReadStoragePool.
    auto* query = request.add_command()->mutable_querybaseconfig();
    query->set_retrievedevices(retrieve_devices);
    query->set_virtualgroupsonly(virtual_groups_only);
    request.add_command()->mutable_readstoragepool()->set_boxid(kEveryBox);

    auto arena = std::make_unique<google::protobuf::Arena>(snapshot_arena_options());
    auto& response = invoke_bsc_request(request, *arena);
    // With rollback set, a response that reports overall success is not accepted; the outcome of
    // each command is taken from its own status instead.
    if (response.success() || response.status_size() != 2) {
        throw GeneralError("");
    }
    if (!response.status(0).success()) {
        throw GeneralError("QueryBaseConfig failed with error: " + response.status(0).errordescription());
    }
    if (!response.status(1).success()) {
        throw GeneralError("ReadStoragePool failed with error: " + response.status(1).errordescription());
    }
    auto& base = *response.mutable_status(0)->mutable_baseconfig();
    // Only the owning pointer moves, not the arena, so base and response stay valid and the pools
    // can still be read below.
    Snapshot snapshot(std::move(arena), base);
    // Pools are few: copied off the arena into plain messages.
    const auto& pools = response.status(1).storagepool();
    snapshot.StoragePools.assign(pools.begin(), pools.end());
    return snapshot;
}

}  // namespace

// Small blocks would mean many more allocations.
google::protobuf::ArenaOptions snapshot_arena_options() {
    google::protobuf::ArenaOptions options;
    // Blocks start at 64 KiB and may grow to 8 MiB.
    options.start_block_size = 64 << 10;
    options.max_block_size = 8 << 20;
    options.block_alloc = &allocate_snapshot_block;
    options.block_dealloc = &deallocate_snapshot_block;
    return options;
}

SnapshotArenaBlockReuse::SnapshotArenaBlockReuse() {
    snapshot_block_pool().start_keeping();
}

SnapshotArenaBlockReuse::~SnapshotArenaBlockReuse() {
    snapshot_block_pool().stop_keeping();
}

std::size_t SnapshotArenaBlockReuse::kept_bytes() {
    return snapshot_block_pool().kept_bytes();
}

// This arena uses the default options, so its blocks do not come from the shared pool.
Snapshot::Snapshot()
    : arena_(std::make_unique<google::protobuf::Arena>()),
      BaseConfig(*google::protobuf::Arena::CreateMessage<NSorvanBlobStorage::TBaseConfig>(arena_.get())) {}

Snapshot::Snapshot(std::unique_ptr<google::protobuf::Arena> arena, NSorvanBlobStorage::TBaseConfig& base)
    : arena_(std::move(arena)), BaseConfig(base) {}

// The arena moves as a pointer: BaseConfig stays where it is.
Snapshot::Snapshot(Snapshot&& other) noexcept
    : arena_(std::move(other.arena_)), BaseConfig(other.BaseConfig), StoragePools(std::move(other.StoragePools)) {}

std::shared_ptr<const Snapshot> fetch_base_config_and_storage_pools(bool retrieve_devices, bool virtual_groups_only,
                                                                    std::optional<bool> cache) {
    return cached<Snapshot>(CacheKey("base_config_and_storage_pools"), cache.value_or(false),
                            [&] { return query_snapshot(retrieve_devices, virtual_groups_only); });
}

std::shared_ptr<const NSorvanBlobStorage::TBaseConfig> fetch_base_config(bool retrieve_devices,
                                                                        bool virtual_groups_only, bool cache) {
    auto snapshot = fetch_base_config_and_storage_pools(retrieve_devices, virtual_groups_only, cache);
    // The returned pointer shares ownership of the whole snapshot, so the arena lives as long as
    // the caller holds the configuration.
    return {snapshot, &snapshot->BaseConfig};
}

OrderedMap<std::uint32_t, std::string> fetch_node_to_fqdn_map() {
    return build_node_fqdn_map(*fetch_base_config());
}

}  // namespace vantel
