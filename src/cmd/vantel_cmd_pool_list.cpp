// pool list: one table row per storage pool.

#include <cstdint>
#include <map>
#include <unordered_map>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/listing/estimated_usage.h"
#include "lib/listing/listing_cells.h"
#include "lib/listing/snapshot_index.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::pool_list {

namespace {

using listing::enum_name;
using listing::put;

// Joins storage pools with the groups and VSlots of one snapshot and prints a row per pool. do_
// first sums groups into PoolTotals by box and pool id, then adds each VSlot to the pool of its
// group, and finally walks the pool list to write the rows. Pools without groups still get a row,
// with zeros filled in. The set from visible_columns steers both the display and that filling, so
// it is worked out first. The totals keep pointers into the snapshot, which must outlive them.
const std::vector<std::string> COLUMNS = {
    "BoxId:PoolId", "PoolName", "BoxId", "PoolId", "ErasureSpecies", "Kind", "VDiskKind", "Groups_TOTAL",
    "Groups_UNKNOWN", "Groups_FULL", "Groups_PARTIAL", "Groups_DEGRADED", "Groups_DISINTEGRATED",
    "GroupsForEstimatedUsage@85", "VDisks_TOTAL", "VDisks_READY", "VDisks_ERROR", "VDisks_REPLICATING",
    "VDisks_INIT_PENDING", "Usage", "AvailableSize", "UsedSize", "TotalSize", "EstimatedUsage",
    "MaxVDiskEstimatedUsage", "MeanVDiskEstimatedUsage", "StdDevVDiskEstimatedUsage", "ItemConfigGeneration",
};

// Shown without --columns, -A or an option that adds columns.
const std::vector<std::string> DEFAULT_COLUMNS = {
    "BoxId:PoolId", "PoolName", "ErasureSpecies", "Kind", "Groups_TOTAL", "VDisks_TOTAL",
};

const table::ColUnits UNITS = {
    {"Usage", "%"},          {"AvailableSize", "bytes"},          {"UsedSize", "bytes"},
    {"TotalSize", "bytes"},  {"EstimatedUsage", "%"},             {"MaxVDiskEstimatedUsage", "%"},
    {"MeanVDiskEstimatedUsage", "%"}, {"StdDevVDiskEstimatedUsage", "%"},
};

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-group-status"}, {.action = Action::StoreTrue, .help = "Show columns with Group status"});
    parser.add_argument({"--show-vdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk status"});
    parser.add_argument({"--show-vdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk usage"});
    parser.add_argument({"--show-vdisk-estimated-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk estimated usage"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

// Counters and sums of one (BoxId, StoragePoolId).
struct PoolTotals {
    // Not owned: the groups live in the snapshot that do_ holds until the table has been written.
    std::vector<const TGroup*> groups;                    // its dynamic groups, in snapshot order
    std::map<std::string, std::uint64_t> groups_by_status;  // OperatingStatus name -> count
    // Set with the first VSlot counted. While it is false, put_totals writes no VDisk or size
    // cells.
    bool has_vslots = false;
    std::uint64_t vdisks = 0;
    std::map<std::string, std::uint64_t> vdisks_by_status;  // VSlot Status text -> count
    std::uint64_t used = 0;
    std::uint64_t available = 0;
};

table::NameSet visible_columns(const ParsedArgs& args) {
    // -A is handled here as well as by the table options, because the returned set also tells
    // fill_missing_with_zero which columns to consider.
    const bool all = args.get_bool("all_columns");
    table::NameSet visible(DEFAULT_COLUMNS.begin(), DEFAULT_COLUMNS.end());
    // Each option adds its own block to the defaults, so several can be combined. Overlaps do no
    // harm in a set.
    if (args.get_bool("show_vdisk_status") || all) {
        visible.insert({"VDisks_READY", "VDisks_ERROR", "VDisks_REPLICATING", "VDisks_INIT_PENDING"});
    }
    if (args.get_bool("show_vdisk_usage") || all) {
        visible.insert({"Usage", "AvailableSize", "UsedSize", "TotalSize"});
    }
    if (args.get_bool("show_vdisk_estimated_usage") || all) {
        visible.insert({"GroupsForEstimatedUsage@85", "EstimatedUsage", "MaxVDiskEstimatedUsage",
                        "MeanVDiskEstimatedUsage", "StdDevVDiskEstimatedUsage"});
    }
    if (args.get_bool("show_group_status") || all) {
        visible.insert({"Groups_UNKNOWN", "Groups_FULL", "Groups_PARTIAL", "Groups_DEGRADED", "Groups_DISINTEGRATED"});
    }
    return visible;
}

// Writes cells only for what was counted and leaves the rest absent for the later zero filling.
// Two FULL groups and one DEGRADED give Groups_TOTAL 3, Groups_FULL 2 and Groups_DEGRADED 1, with
// no Groups_PARTIAL cell yet.
void put_totals(table::Row& row, const PoolTotals& totals) {
    if (!totals.groups.empty()) {
        put(row, "Groups_TOTAL", static_cast<std::uint64_t>(totals.groups.size()));
    }
    for (const auto& [status, count] : totals.groups_by_status) {
        // The column name is assembled from the status name, so the Groups_ entries in COLUMNS
        // have to match the enum names letter for letter.
        put(row, "Groups_" + status, count);
    }
    if (totals.has_vslots) {
        put(row, "VDisks_TOTAL", totals.vdisks);
        for (const auto& [status, count] : totals.vdisks_by_status) {
            // Here the suffix is the status text of the VSlot itself: "READY" becomes
            // VDisks_READY.
            put(row, "VDisks_" + status, count);
        }
        put(row, "AvailableSize", totals.available);
        put(row, "UsedSize", totals.used);
        // The total is derived from the two sums and not read from the metrics: 30 used and 70
        // available give 100.
        put(row, "TotalSize", totals.used + totals.available);
    }
}

// Copies the estimate into cells. The maximum is the one optional value among them, hence its
// separate branch.
void put_estimate(table::Row& row, const listing::EstimatedUsage& estimate) {
    put(row, "GroupsForEstimatedUsage@85", estimate.groups_for_estimated_usage_85);
    put(row, "EstimatedUsage", estimate.estimated_usage);
    // Without groups there is no largest value: a plain 0, as the count columns.
    put(row, "MaxVDiskEstimatedUsage", estimate.max_vdisk_estimated_usage
                                           ? table::Cell(*estimate.max_vdisk_estimated_usage)
                                           : table::Cell(0));
    put(row, "MeanVDiskEstimatedUsage", estimate.mean_vdisk_estimated_usage);
    put(row, "StdDevVDiskEstimatedUsage", estimate.stddev_vdisk_estimated_usage);
}

void do_(const ParsedArgs& args) {
    const table::NameSet visible = visible_columns(args);
    const table::TableOutput output({
        .cols_order = COLUMNS,
        .col_units = UNITS,
        .default_visible_columns = visible,
    });

    // Pools and base config come from one fetch and are joined by ids below.
    const auto snapshot = fetch_base_config_and_storage_pools();
    const auto& base = snapshot->BaseConfig;
    const auto groups = listing::dynamic_groups(base);
    const auto vslots = listing::index_vslots(base);
    const auto pdisks = listing::index_pdisks(base);
    const auto slot_counts = listing::index_slot_counts(build_pdisk_usage_map(base, true));

    // The map is keyed by box and pool together, as a pool id alone need not be unique across
    // boxes. Its nodes do not move when more pools are inserted, which keeps the pointers in
    // totals_of_group valid; a container that relocates its elements would break them.
    std::map<StoragePoolKey, PoolTotals> totals;
    std::unordered_map<std::uint32_t, PoolTotals*> totals_of_group;
    totals_of_group.reserve(groups.size());
    for (const TGroup* group : groups) {
        // operator[] creates the zeroed totals when the first group of a pool turns up.
        PoolTotals& pool = totals[{group->boxid(), group->storagepoolid()}];
        pool.groups.push_back(group);
        ++pool.groups_by_status[enum_name(group->operatingstatus())];
        // Lets the VSlot loop go from a group id straight to its pool. emplace keeps the first
        // entry if an id comes twice.
        totals_of_group.emplace(group->groupid(), &pool);
    }
    // Must run after the group loop, because a VSlot whose group is not yet in totals_of_group
    // would be skipped. Each distinct VSlot is added once, so sizes and counts are not doubled.
    for (const TVSlot* slot : listing::distinct_vslots(base, vslots)) {
        const TVSlot& vslot = *slot;
        const auto it = totals_of_group.find(vslot.groupid());
        if (it == totals_of_group.end()) {
            continue;  // static groups have no pool row
        }
        PoolTotals& pool = *it->second;
        pool.has_vslots = true;
        pool.used += vslot.vdiskmetrics().allocatedsize();
        pool.available += vslot.vdiskmetrics().availablesize();
        ++pool.vdisks;
        // A status met for the first time starts at 0 and becomes 1.
        ++pool.vdisks_by_status[vslot.status()];
    }

    const listing::EstimateMaps estimate_maps{vslots, pdisks, slot_counts};
    // One shared empty total for pools without dynamic groups. It must stay unchanged, as several
    // rows may refer to it.
    const PoolTotals no_groups;
    table::Rows rows;
    rows.reserve(snapshot->StoragePools.size());
    for (const auto& pool : snapshot->StoragePools) {
        // Uses find and not operator[], so looking up a pool without groups adds no entry to the
        // map.
        const auto it = totals.find({pool.boxid(), pool.storagepoolid()});
        const PoolTotals& pool_totals = it != totals.end() ? it->second : no_groups;

        table::Row& row = rows.emplace_back();
        put(row, "BoxId:PoolId", listing::box_pool_text(pool.boxid(), pool.storagepoolid()));
        put(row, "PoolName", pool.name());
        put(row, "BoxId", pool.boxid());
        put(row, "PoolId", pool.storagepoolid());
        put(row, "ErasureSpecies", pool.erasurespecies());
        put(row, "Kind", pool.kind());
        put(row, "VDiskKind", pool.vdiskkind());
        put(row, "ItemConfigGeneration", pool.itemconfiggeneration());
        // The order of these four calls matters: counted and estimated cells go in first, then
        // zeros for what is still missing, and the usage last, when the size cells have been
        // written.
        put_totals(row, pool_totals);
        put_estimate(row, listing::calculate_estimated_usage(pool_totals.groups, estimate_maps));
        listing::fill_missing_with_zero(row, visible);
        listing::set_usage_from_sizes(row);
    }
    // Has to happen while the snapshot is alive in this scope; the rows themselves are complete by
    // now.
    output.dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::pool_list

namespace vantel::cmd {

// The column pointers refer to vectors filled at startup, so their contents can be read only after
// dynamic initialisation has run.
constinit const CommandUnit vantel_cmd_pool_list{
    .name = "vantel_cmd_pool_list",
    .description = "List pools",
    .add_options = &pool_list::add_options,
    .do_ = &pool_list::do_,
    .columns = &pool_list::COLUMNS,
    .default_columns = &pool_list::DEFAULT_COLUMNS,
};

}  // namespace vantel::cmd
