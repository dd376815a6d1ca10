// group add: grow a storage pool by a number of groups.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/arg_parser/process_exit.h"
#include "lib/change/slot_changes.h"
#include "lib/commands/errors.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/snapshot.h"
#include "lib/common/status_output.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_add {

namespace {

using listing::put;

const std::vector<std::string> COLUMNS = {
    "BoxId:PoolId",          "PoolName",           "Affected PDisks",       "Static slots on PDisk",
    "VSlots on PDisk before", "VSlots on PDisk after", "Result",
};

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--pool-name"}, {.type = Conversion::Text, .required = true, .help = "Storage pool to add to"});
    parser.add_argument({"--groups"}, {.type = Conversion::Integer, .required = true, .help = "Number of groups to add"});
    table::TableOutput({}).add_options(parser);
}

const NSorvanBlobStorage::TDefineStoragePool& find_pool_by_name(const ParsedArgs& args, const Snapshot& snapshot,
                                                                const std::string& name) {
    const NSorvanBlobStorage::TDefineStoragePool* found = nullptr;
    for (const auto& pool : snapshot.StoragePools) {
        if (pool.name() != name) {
            continue;
        }
        if (found) {
            refuse_before_sending(args, "Storage pool name " + name + " is not unique");
        }
        found = &pool;
    }
    if (!found) {
        refuse_before_sending(args, "Couldn't find storage pool with name " + name);
    }
    return *found;
}

// The pool record goes back whole, generation and unknown fields included,
// so the controller refuses it if the pool changed since it was read.
NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args,
                                                  const NSorvanBlobStorage::TDefineStoragePool& pool) {
    const std::int64_t groups = args.get_int("groups");
    const std::int64_t num_groups = static_cast<std::int64_t>(pool.numgroups()) + groups;
    if (num_groups < 0 || num_groups > std::numeric_limits<std::uint32_t>::max()) {
        throw GeneralError("Pool " + pool.name() + " cannot have " + std::to_string(num_groups) + " groups");
    }
    NSorvanBlobStorage::TConfigRequest request = create_direct_request(args);
    auto& define = *request.add_command()->mutable_definestoragepool();
    define = pool;
    define.set_numgroups(static_cast<std::uint32_t>(num_groups));
    request.add_command()->mutable_querybaseconfig();
    return request;
}

table::Rows make_rows(const NSorvanBlobStorage::TDefineStoragePool& pool, const std::vector<SlotChange>& changes) {
    table::Rows rows;
    for (const SlotChange& change : changes) {
        table::Row& row = rows.emplace_back();
        put(row, "BoxId:PoolId", listing::box_pool_text(pool.boxid(), pool.storagepoolid()));
        put(row, "PoolName", pool.name());
        put(row, "Affected PDisks", change.pdisks);
        put(row, "Static slots on PDisk", change.static_slots);
        put(row, "VSlots on PDisk before", change.before);
        put(row, "VSlots on PDisk after", change.after);
        put(row, "Result", change.before == change.after ? "unchanged" : "increased");
    }
    return rows;
}

void do_(const ParsedArgs& args) {
    // Declared before both arenas, so it outlives them.
    const SnapshotArenaBlockReuse block_reuse;
    auto snapshot = fetch_base_config_and_storage_pools();
    const NSorvanBlobStorage::TDefineStoragePool pool = find_pool_by_name(args, *snapshot, args.get_string("pool_name"));
    // The counts stand for the snapshot, which goes before the answer, a
    // second base configuration as big, comes in.
    const SlotsBefore before = count_slots_before(snapshot->BaseConfig, pool);
    snapshot.reset();
    const NSorvanBlobStorage::TConfigRequest request = create_request(args, pool);
    // The answer holds a whole base configuration: parsed onto an arena, as
    // the snapshot is.
    google::protobuf::Arena arena(snapshot_arena_options());
    const NSorvanBlobStorage::TConfigResponse& response = invoke_bsc_request(request, arena);
    if (!is_successful_response(request, response)) {
        print_request_result(args, request, response);
        exit_process(1);
    }
    if (response.status_size() < 2) {
        throw GeneralError("QueryBaseConfig status is missing from the response");
    }
    // In a dry run this is the layout the controller would have produced.
    const auto& after = response.status(1).baseconfig();
    table::Rows rows = make_rows(pool, count_slot_changes(before, after, pool));
    table::TableOutput({
                           .cols_order = COLUMNS,
                           .default_visible_columns = table::NameSet(COLUMNS.begin(), COLUMNS.end()),
                       })
        .dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::group_add

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_add{
    .name = "vantel_cmd_group_add",
    .description = "Add groups to the pool",
    .add_options = &group_add::add_options,
    .do_ = &group_add::do_,
};

}  // namespace vantel::cmd
