// Read-only commands: the base configuration and the storage pools.
#include <algorithm>

#include "sim/controller/commands.h"
#include "sim/controller/settings.h"

namespace sim::ctl {

// Answers queries by copying records from the transaction's state into the status, without
// changing that state. A query therefore sees what earlier commands of the same request did, even
// before anything is committed.
void run_query_base_config(Tx& tx, const NSorvanBlobStorage::TQueryBaseConfig& cmd, TStatus& status) {
    const auto& base = tx.state.base;
    auto& out = *status.mutable_baseconfig();
    *out.mutable_pdisk() = base.pdisk();
    *out.mutable_vslot() = base.vslot();
    *out.mutable_node() = base.node();
    // This flag narrows the groups alone; PDisks, VSlots and nodes are still returned in full.
    if (cmd.virtualgroupsonly()) {
        for (const auto& group : base.group())
            if (group.has_virtualgroupinfo()) *out.add_group() = group;
    } else {
        *out.mutable_group() = base.group();
    }
    if (cmd.retrievedevices()) *out.mutable_device() = base.device();
    *out.mutable_settings() = effective_settings(tx.state.settings, tx.options);
}

void run_read_storage_pool(Tx& tx, const NSorvanBlobStorage::TReadStoragePool& cmd, TStatus& status) {
    // All bits set selects every box. Zero is no wildcard: a command that leaves the box unset
    // matches pools of box 0.
    constexpr uint64_t kEveryBox = ~uint64_t(0);
    for (const auto& pool : tx.state.pools) {
        if (cmd.boxid() != kEveryBox && pool.boxid() != cmd.boxid()) continue;
        // An empty id or name list filters nothing, and a pool must pass all the filters given.
        if (cmd.storagepoolid_size() &&
            std::find(cmd.storagepoolid().begin(), cmd.storagepoolid().end(), pool.storagepoolid()) ==
                cmd.storagepoolid().end())
            continue;
        if (cmd.name_size() && std::find(cmd.name().begin(), cmd.name().end(), pool.name()) == cmd.name().end())
            continue;
        *status.add_storagepool() = pool;
    }
}

}  // namespace sim::ctl
