#include "sim/config_service.h"

#include <mutex>

namespace sim {

namespace NB = NSorvanBlobStorage;

namespace {

constexpr uint64_t kEveryBox = UINT64_MAX;

void query_base_config(const ClusterState& state, const NB::TQueryBaseConfig& query,
                       NB::TConfigResponse::TStatus& status) {
    auto* out = status.mutable_baseconfig();
    if (!query.virtualgroupsonly()) {
        *out = state.base;
    } else {
        *out->mutable_pdisk() = state.base.pdisk();
        *out->mutable_vslot() = state.base.vslot();
        *out->mutable_node() = state.base.node();
        *out->mutable_device() = state.base.device();
        for (const auto& group : state.base.group())
            if (group.has_virtualgroupinfo()) *out->add_group() = group;
    }
    if (!query.retrievedevices()) out->clear_device();
    status.set_success(true);
}

void read_storage_pool(const ClusterState& state, const NB::TReadStoragePool& read,
                       NB::TConfigResponse::TStatus& status) {
    for (const auto& pool : state.pools) {
        if (read.boxid() != kEveryBox && pool.boxid() != read.boxid()) continue;
        bool by_id = read.storagepoolid_size() == 0;
        for (auto id : read.storagepoolid()) by_id |= id == pool.storagepoolid();
        bool by_name = read.name_size() == 0;
        for (const auto& name : read.name()) by_name |= name == pool.name();
        if (by_id && by_name) *status.add_storagepool() = pool;
    }
    status.set_success(true);
}

}  // namespace

NB::TConfigResponse answer_read_only(const ClusterState& state, const NB::TConfigRequest& request) {
    NB::TConfigResponse response;
    bool ok = true;
    for (const auto& command : request.command()) {
        auto& status = *response.add_status();
        switch (command.Command_case()) {
            case NB::TConfigRequest::TCommand::kQueryBaseConfig:
                query_base_config(state, command.querybaseconfig(), status);
                break;
            case NB::TConfigRequest::TCommand::kReadStoragePool:
                read_storage_pool(state, command.readstoragepool(), status);
                break;
            case NB::TConfigRequest::TCommand::kReadSettings:
                *status.mutable_settings() = state.settings;
                status.set_success(true);
                break;
            default:
                status.set_success(false);
                status.set_errordescription("command is not supported");
                ok = false;
                break;
        }
    }
    if (!ok) {
        response.set_success(false);
        response.set_errordescription("request refused");
    } else if (request.rollback()) {
        response.set_success(false);
        response.set_errordescription("transaction rollback");
    } else {
        response.set_success(true);
    }
    return response;
}

void refresh_state(ClusterState&, TimeMs) {}

NB::TConfigResponse handle_config_request(SharedState& shared, const NB::TConfigRequest& request,
                                          const ConfigServiceOptions&) {
    std::lock_guard lock(shared.mutex);
    return answer_read_only(shared.state, request);
}

}  // namespace sim
