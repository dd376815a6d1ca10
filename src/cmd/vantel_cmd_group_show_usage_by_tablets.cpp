// group show usage-by-tablets: bytes per tablet channel and group.

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <span>

#include "cmd/units.h"
#include "lib/common/bytes_format.h"
#include "lib/common/connection_params.h"
#include "lib/transport/fetch.h"
#include "lib/common/snapshot.h"
#include "lib/grouptool/page_numbers.h"
#include "lib/grouptool/tablet_usage.h"
#include "lib/grouptool/vdisk_reports.h"
#include "lib/grouptool/vdisk_storage.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_show_usage_by_tablets {

namespace {

// Estimates how many bytes the tablets take per channel and group, and prints them with several
// ways to aggregate. do_ takes the usage from the cache file if one is named and readable, and
// otherwise from fetch_usage, which joins the samples of the VDisks with tablet types and pool
// names. usage_rows turns either result into rows, so cached and fresh data share the same path to
// the table. The combine functions add up numeric sizes, and sizes_in_gib replaces the numbers by
// text for display.
std::uint64_t size_of(const table::Row& row, std::string_view column) {
    const table::Cell* cell = row.find(column);
    if (!cell) {
        return 0;
    }
    // The signed and the unsigned integer type are both accepted. Anything else, text included,
    // counts as 0 instead of raising an error.
    if (const auto* value = std::get_if<std::uint64_t>(&cell->variant())) {
        return *value;
    }
    if (const auto* value = std::get_if<std::int64_t>(&cell->variant())) {
        return static_cast<std::uint64_t>(*value);
    }
    return 0;
}

// Size is overwritten with the sum over the rows, whatever the prefix held. A row without Size
// adds nothing.
table::Row sum_sizes(const table::Row& prefix, std::span<const table::Row> rows) {
    table::Row combined = prefix;
    std::uint64_t sum = 0;
    for (const table::Row& row : rows) {
        sum += size_of(row, "Size");
    }
    combined["Size"] = sum;
    return combined;
}

// All tablets of a type, channel and group in one row, with the largest
// single tablet beside the sum.
table::Row sum_tablets(const table::Row& prefix, std::span<const table::Row> rows) {
    table::Row combined = sum_sizes(prefix, rows);
    std::uint64_t largest = 0;
    for (const table::Row& row : rows) {
        // Rows with sizes 5, 9 and 2 end up with Size 16 and TabletMaxSize 9. The maximum is that
        // of a tablet only as long as each input row stands for a single tablet.
        largest = std::max(largest, size_of(row, "Size"));
    }
    combined["TabletMaxSize"] = largest;
    return combined;
}

// Turns numeric cells into text in place. size_of reads text as 0, so all summing has to be done
// before this runs.
void sizes_in_gib(table::Row& row) {
    for (const char* column : {"Size", "TabletMaxSize"}) {
        // A column the row lacks stays absent and is not shown as zero.
        if (table::Cell* cell = row.find(column)) {
            *cell = gib_string(size_of(row, column)) + " GiB";
        }
    }
}

// Each aggregation lists Size beside its own column, and its combine function puts a new Size
// back. Only "tablet" uses sum_tablets, because only there does the largest row say something
// about single tablets.
table::TableOutput make_table() {
    return table::TableOutput(
        {.cols_order = {"TabletId", "TabletType", "TabletChannel", "StoragePool", "GroupId", "GroupType", "Size",
                        "TabletMaxSize"},
         .human_readable_fn = sizes_in_gib,
         .aggregations = {{.name = "tablet", .columns = {"TabletId", "Size"}, .combine = sum_tablets},
                          {.name = "tablet_type", .columns = {"TabletType", "Size"}, .combine = sum_sizes},
                          {.name = "channel", .columns = {"TabletChannel", "Size"}, .combine = sum_sizes},
                          {.name = "group", .columns = {"GroupId", "Size"}, .combine = sum_sizes},
                          {.name = "group_type", .columns = {"GroupType", "Size"}, .combine = sum_sizes}},
         .aggr_drop = {"Size", "TabletMaxSize"}});
}

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--cache-file"}, {.type = Conversion::Text, .help = "Path to the cache file"});
    make_table().add_options(parser);
}

// Tablet id -> type, from the tablet list of the cluster.
std::map<std::uint64_t, std::string> fetch_tablet_types() {
    FetchOptions options;
    options.repeat = repeatable();  // a page that only reads
    options.params = {{"enums", "1"}};
    const nlohmann::json answer = fetch("viewer/json/tabletinfo", options);
    std::map<std::uint64_t, std::string> types;
    // An answer without the list is treated as an empty one; the tablets then appear without a
    // type.
    for (const auto& tablet : answer.value("TabletStateInfo", nlohmann::json::array())) {
        // An incomplete entry is skipped, so one odd tablet does not fail the command.
        if (!tablet.contains("TabletId") || !tablet.contains("Type")) {
            continue;
        }
        const auto& id = tablet["TabletId"];
        // Ids may arrive as text, a common form for 64-bit integers in JSON because many readers
        // keep numbers as doubles. Both forms lead to the same integer key, which the lookup by
        // sample.tablet_id needs.
        const auto tablet_id = id.is_string() ? static_cast<std::uint64_t>(page_integer(id.get<std::string>()))
                                              : id.get<std::uint64_t>();
        // The type has to be text here, as get throws on a number. For a repeated id the last
        // entry wins.
        types[tablet_id] = tablet["Type"].get<std::string>();
    }
    return types;
}

TabletUsage fetch_usage() {
    const auto snapshot = fetch_base_config_and_storage_pools();
    const auto pool_names = group_pool_names(*snapshot);
    // Types and pool names are loaded before any VDisk is read, because the callback below looks
    // them up for each record.
    const auto tablet_types = fetch_tablet_types();
    VDiskWorkLists lists = build_vdisk_work_lists(snapshot->BaseConfig);

    TabletUsage usage;
    // The sizes are moved out of lists, so from here on they must be read from usage.
    usage.group_sizes = std::move(lists.group_sizes);
    const VDiskReadCounts counts = read_vdisks_per_host<std::vector<TabletChannelSample>>(
        lists, "usage-by-tablets",
        [](const std::string& host, const VDiskWorkItem& item) {
            return parse_vdisk_storage(host, item.node_id, item.pdisk_id, item.vslot_id);
        },
        [&](const VDiskWorkItem& item, std::vector<TabletChannelSample>&& samples) {
            const auto pool = pool_names.find(item.group_id);
            for (const TabletChannelSample& sample : samples) {
                const auto type = tablet_types.find(sample.tablet_id);
                // The two gaps are kept in different ways: an unknown tablet type becomes an empty
                // string, while a group without a pool name holds no value at all.
                SampleKey key{.tablet_id = sample.tablet_id,
                              .channel = sample.channel,
                              .group_id = item.group_id,
                              .tablet_type = type != tablet_types.end() ? type->second : std::string(),
                              .pool_name = pool != pool_names.end() ? std::optional(pool->second) : std::nullopt};
                // VDisks of one group that report the same tablet and channel share a key, so
                // their sizes gather in one list. Reports of 10, 12 and 11 stay three entries;
                // nothing is summed at this point.
                usage.samples[std::move(key)].push_back(sample.size);
            }
        });
    // Before the cache file is written: an empty one would stand in for the
    // cluster on the next run.
    require_some_vdisk_read(counts);
    return usage;
}

void do_(const ParsedArgs& args) {
    const ConnectionParams& params = connection_params();
    const std::optional<std::string> cache_file = args.get_optional_string("cache_file");
    // Empty means "not loaded yet" and is what triggers the fetch below, both without a cache file
    // and after a failed read.
    std::optional<TabletUsage> usage;
    if (cache_file) {
        try {
            // A read error is only reported, and not even that in quiet mode. A first run with a
            // file that does not exist yet therefore goes on to fetch the data and create it.
            usage = read_cache(*cache_file);
            if (params.verbose) {
                std::cerr << "Using data from cache file " + *cache_file + "\n";
            }
        } catch (const std::exception& error) {
            if (!params.quiet) {
                std::cerr << "Failed to read data from cache file " + *cache_file + ": " + error.what() + "\n";
            }
        }
    }
    if (!usage) {
        usage = fetch_usage();
        // Reached only after a fetch; data that came from the cache is not written back.
        if (cache_file) {
            try {
                write_cache(*cache_file, *usage);
            } catch (const std::exception& error) {
                // The table below is still complete; only the next run pays.
                std::cerr << "Failed to write data to cache file " + *cache_file + ": " + error.what() + "\n";
            }
        }
    }
    table::Rows rows = usage_rows(*usage);
    make_table().dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::group_show_usage_by_tablets

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_show_usage_by_tablets{
    .name = "vantel_cmd_group_show_usage_by_tablets",
    .description = "Estimate groups usage by tablets",
    .add_options = &group_show_usage_by_tablets::add_options,
    .do_ = &group_show_usage_by_tablets::do_,
};

}  // namespace vantel::cmd
