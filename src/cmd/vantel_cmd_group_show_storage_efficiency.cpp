// group show storage-efficiency: compacted against stored bytes per VDisk and pool.

#include <cstdint>
#include <map>
#include <span>

#include "cmd/units.h"
#include "lib/common/snapshot.h"
#include "lib/grouptool/vdisk_reports.h"
#include "lib/grouptool/vdisk_storage_efficiency.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_show_storage_efficiency {

namespace {

using listing::put;

// Reads efficiency records from VDisks, adds them up per group and prints a row for each group
// that answered. do_ collects the totals, scales up groups with silent VDisks and lets group_row
// lay out the columns; combine_pool can then merge group rows. SUMMED_COLUMNS drives the sums, the
// byte units and the dropped columns alike, so a new additive column belongs there as well as in
// COLUMNS. Ratios are not additive and are computed again from the sums at both levels.
const std::vector<std::string> COLUMNS{
    "StoragePool",       "GroupId",          "Blobs",          "CompBlobs",         "IdxSize",
    "InplaceSize",       "HugeSize",         "CompIdxSize",    "CompInplaceSize",   "CompHugeSize",
    "Size",              "CompSize",         "HugeHeapTotalSize", "HugeHeapUsedSize", "HugeHeapFreeSize",
    "HugeHeapWasteSize", "HugeHeapDefragSize", "Efficiency",   "HugeHeapEfficiency"};

// Columns that add up over the groups of a pool.
const std::vector<std::string> SUMMED_COLUMNS{
    "Blobs",       "CompBlobs",         "IdxSize",          "InplaceSize",      "HugeSize",
    "CompIdxSize", "CompInplaceSize",   "CompHugeSize",     "Size",             "CompSize",
    "HugeHeapTotalSize", "HugeHeapUsedSize", "HugeHeapFreeSize", "HugeHeapWasteSize", "HugeHeapDefragSize"};

// A column the row lacks counts as 0. A cell of another type makes std::get throw
// std::bad_variant_access, so the columns read through here have to be stored as std::int64_t.
std::int64_t cell_int(const table::Row& row, const std::string& column) {
    const table::Cell* cell = row.find(column);
    return cell ? std::get<std::int64_t>(cell->variant()) : 0;
}

// Efficiency from CompSize / Size and HugeHeapEfficiency from
// HugeHeapDefragSize / HugeHeapTotalSize, each only with a non-zero divisor.
void put_efficiencies(table::Row& row) {
    const std::int64_t size = cell_int(row, "Size");
    const std::int64_t heap_total = cell_int(row, "HugeHeapTotalSize");
    // The ratio is stored as a fraction: CompSize 30 over Size 40 gives 0.75. With Size 0 the cell
    // is left out, which keeps "no data" apart from a ratio of 0.
    if (size != 0) {
        put(row, "Efficiency", static_cast<double>(cell_int(row, "CompSize")) / static_cast<double>(size));
    }
    if (heap_total != 0) {
        put(row, "HugeHeapEfficiency",
            static_cast<double>(cell_int(row, "HugeHeapDefragSize")) / static_cast<double>(heap_total));
    }
}

// One row per pool: the sums, with the efficiencies recomputed from them.
table::Row combine_pool(const table::Row& prefix, std::span<const table::Row> rows) {
    table::Row combined = prefix;
    for (const std::string& column : SUMMED_COLUMNS) {
        std::int64_t sum = 0;
        for (const table::Row& row : rows) {
            sum += cell_int(row, column);
        }
        // Written even if no row has the column, in which case the sum is 0.
        put(combined, column, sum);
    }
    // Has to follow the loop, since it reads the sums just stored. Averaging the group ratios
    // would ignore their weight: groups with 10/100 and 900/1000 give 910/1100, about 0.83, while
    // the mean of 0.1 and 0.9 is 0.5.
    put_efficiencies(combined);
    return combined;
}

table::TableOutput make_table() {
    table::ColUnits units;
    for (const std::string& column : SUMMED_COLUMNS) {
        // These two columns count blobs, so they get no byte unit.
        if (column != "Blobs" && column != "CompBlobs") {
            units.emplace_back(column, "bytes");
        }
    }
    units.emplace_back("Efficiency", "%");
    units.emplace_back("HugeHeapEfficiency", "%");
    table::NameSet drop(SUMMED_COLUMNS.begin(), SUMMED_COLUMNS.end());
    // The ratios describe a single group and would be wrong for a merged row; combine_pool derives
    // them again.
    drop.insert({"Efficiency", "HugeHeapEfficiency"});
    return table::TableOutput({.cols_order = COLUMNS,
                               .aggregations = {{.name = "group", .columns = {"GroupId"}, .combine = combine_pool}},
                               .aggr_drop = drop,
                               .col_units = units});
}

void add_options(ArgumentParser& parser) {
    // The options come from the same table definition that do_ dumps, so the columns and
    // aggregations offered match the ones printed.
    make_table().add_options(parser);
}

// total * slots / found, truncated toward zero.
std::int64_t scaled(std::int64_t total, std::uint32_t slots, std::uint32_t found) {
    // The product is formed in 128 bits because total * slots can exceed 64 bits before the
    // division brings it down. Total 100 with 8 slots and 3 found gives 800 / 3 = 266. found must
    // not be 0.
    return static_cast<std::int64_t>(static_cast<__int128>(total) * slots / found);
}

table::Row group_row(const std::string& pool, std::uint32_t group_id, const VDiskEfficiency& t) {
    table::Row row;
    put(row, "StoragePool", pool);
    put(row, "GroupId", group_id);
    put(row, "Blobs", t.items);
    put(row, "CompBlobs", t.comp_items);
    put(row, "IdxSize", t.idx_size);
    put(row, "InplaceSize", t.inplace_size);
    put(row, "HugeSize", t.huge_size);
    put(row, "CompIdxSize", t.comp_idx_size);
    put(row, "CompInplaceSize", t.comp_inplace_size);
    put(row, "CompHugeSize", t.comp_huge_size);
    // The composite sizes are added up here, after do_ has scaled the single fields, so Size
    // equals the sum of its three printed parts even where scaling truncated them.
    put(row, "Size", t.idx_size + t.inplace_size + t.huge_size);
    put(row, "CompSize", t.comp_idx_size + t.comp_inplace_size + t.comp_huge_size);
    // The total consists of used, free and waste; the defrag size is a separate figure and not a
    // part of it.
    put(row, "HugeHeapTotalSize", t.huge_heap_used + t.huge_heap_free + t.huge_heap_waste);
    put(row, "HugeHeapUsedSize", t.huge_heap_used);
    put(row, "HugeHeapFreeSize", t.huge_heap_free);
    put(row, "HugeHeapWasteSize", t.huge_heap_waste);
    put(row, "HugeHeapDefragSize", t.huge_heap_defrag);
    put_efficiencies(row);
    return row;
}

void do_(const ParsedArgs& args) {
    const auto snapshot = fetch_base_config_and_storage_pools();
    const auto pool_names = group_pool_names(*snapshot);
    const VDiskWorkLists lists = build_vdisk_work_lists(snapshot->BaseConfig);

    struct GroupTotals {
        VDiskEfficiency sums;
        std::uint32_t found = 0;
    };
    // An entry appears with the first record of its group, so found is at least 1 for every entry
    // and can serve as a divisor below. A group with no answer gets no row. The ordered map also
    // yields the rows by ascending group id.
    std::map<std::uint32_t, GroupTotals> totals;
    const VDiskReadCounts counts = read_vdisks_per_host<VDiskEfficiency>(
        lists, "storage-efficiency",
        [](const std::string& host, const VDiskWorkItem& item) {
            return parse_vdisk_storage_efficiency(host, item.node_id, item.pdisk_id, item.vslot_id);
        },
        [&](const VDiskWorkItem& item, VDiskEfficiency&& record) {
            GroupTotals& group = totals[item.group_id];
            group.sums += record;
            ++group.found;
        });
    // Placed ahead of the output, because without a single record the table would have no rows.
    require_some_vdisk_read(counts);

    table::Rows rows;
    rows.reserve(totals.size());
    for (auto& [group_id, group] : totals) {
        // at() throws for a group without a known size, so the sizes have to come from the same
        // work lists as the items that were read.
        const std::uint32_t slots = lists.group_sizes.at(group_id);
        // Assumes that the missing VDisks look like the average of those that answered: 6 of 8
        // VDisks with 600 bytes together become 600 * 8 / 6 = 800. A group that answered in full
        // keeps its exact sums.
        if (group.found < slots) {
            // Stand in for the VDisks that did not answer.
            for (std::int64_t* field : group.sums.fields()) {
                *field = scaled(*field, slots, group.found);
            }
        }
        const auto pool = pool_names.find(group_id);
        // A group without a pool name is shown under "static".
        rows.push_back(group_row(pool != pool_names.end() ? pool->second : "static", group_id, group.sums));
    }
    make_table().dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::group_show_storage_efficiency

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_show_storage_efficiency{
    .name = "vantel_cmd_group_show_storage_efficiency",
    .description = "Estimate storage efficiency of VDisks and pools",
    .add_options = &group_show_storage_efficiency::add_options,
    .do_ = &group_show_storage_efficiency::do_,
};

}  // namespace vantel::cmd
