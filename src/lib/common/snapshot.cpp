#include "lib/common/snapshot.h"

#include "lib/commands/errors.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/request_cache.h"
#include "lib/common/snapshot_maps.h"

namespace vantel {

namespace {

constexpr std::uint64_t kEveryBox = 18446744073709551615ull;

Snapshot query_snapshot(bool retrieve_devices, bool virtual_groups_only) {
    NSorvanBlobStorage::TConfigRequest request;
    request.set_rollback(true);  // a read: nothing is applied
    auto* query = request.add_command()->mutable_querybaseconfig();
    query->set_retrievedevices(retrieve_devices);
    query->set_virtualgroupsonly(virtual_groups_only);
    request.add_command()->mutable_readstoragepool()->set_boxid(kEveryBox);

    auto response = invoke_bsc_request(request);
    if (response.success() || response.status_size() != 2) {
        throw GeneralError("");
    }
    if (!response.status(0).success()) {
        throw GeneralError("QueryBaseConfig failed with error: " + response.status(0).errordescription());
    }
    if (!response.status(1).success()) {
        throw GeneralError("ReadStoragePool failed with error: " + response.status(1).errordescription());
    }
    Snapshot snapshot;
    // Move, not copy: on big clusters the record is hundreds of megabytes.
    snapshot.BaseConfig.Swap(response.mutable_status(0)->mutable_baseconfig());
    auto& pools = *response.mutable_status(1)->mutable_storagepool();
    snapshot.StoragePools.reserve(pools.size());
    for (auto& pool : pools) snapshot.StoragePools.push_back(std::move(pool));
    return snapshot;
}

}  // namespace

std::shared_ptr<const Snapshot> fetch_base_config_and_storage_pools(bool retrieve_devices, bool virtual_groups_only,
                                                                    std::optional<bool> cache) {
    return cached<Snapshot>(CacheKey("base_config_and_storage_pools"), cache.value_or(false),
                            [&] { return query_snapshot(retrieve_devices, virtual_groups_only); });
}

std::shared_ptr<const NSorvanBlobStorage::TBaseConfig> fetch_base_config(bool retrieve_devices,
                                                                        bool virtual_groups_only, bool cache) {
    auto snapshot = fetch_base_config_and_storage_pools(retrieve_devices, virtual_groups_only, cache);
    return {snapshot, &snapshot->BaseConfig};
}

OrderedMap<std::uint32_t, std::string> fetch_node_to_fqdn_map() {
    return build_node_fqdn_map(*fetch_base_config());
}

}  // namespace vantel
