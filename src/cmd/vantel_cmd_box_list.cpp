// box list: one table row per box and PDisk type.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::box_list {

namespace {

using listing::enum_name;
using listing::put;

// The status columns are "PDisks_" followed by a DriveStatus name, because do_ builds their cell
// keys that way; a different spelling here would not match them.
const std::vector<std::string> COLUMNS = {
    "BoxId", "DiskType", "PDisks_TOTAL", "PDisks_ACTIVE", "PDisks_INACTIVE", "PDisks_BROKEN", "PDisks_FAULTY",
    "PDisks_TO_BE_REMOVED", "Usage", "AvailableSize", "UsedSize", "TotalSize",
};

// Shown without --columns, -A or an option that adds columns.
const std::vector<std::string> DEFAULT_COLUMNS = {"BoxId", "DiskType", "PDisks_TOTAL"};

const table::ColUnits UNITS = {{"Usage", "%"}, {"AvailableSize", "bytes"}, {"UsedSize", "bytes"}, {"TotalSize", "bytes"}};

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-pdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk status"});
    parser.add_argument({"--show-pdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk usage"});
    // This temporary only registers the table options. The instance that prints is built in do_,
    // once the visible columns are known.
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

// Counters and sums of one (box, PDisk type).
struct BoxTypeTotals {
    std::uint64_t box_id = 0;
    std::string type;
    std::uint64_t pdisks = 0;
    std::map<std::string, std::uint64_t> by_status;  // DriveStatus name -> count
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::int64_t used = 0;  // total minus available per PDisk, not clamped
};

void do_(const ParsedArgs& args) {
    const bool all = args.get_bool("all_columns");
    table::NameSet visible(DEFAULT_COLUMNS.begin(), DEFAULT_COLUMNS.end());
    if (args.get_bool("show_pdisk_status") || all) {
        visible.insert({"PDisks_ACTIVE", "PDisks_INACTIVE", "PDisks_BROKEN", "PDisks_FAULTY", "PDisks_TO_BE_REMOVED"});
    }
    if (args.get_bool("show_pdisk_usage") || all) {
        visible.insert({"Usage", "AvailableSize", "UsedSize", "TotalSize"});
    }
    const table::TableOutput output({
        .cols_order = COLUMNS,
        .col_units = UNITS,
        .default_visible_columns = visible,
    });

    const auto base = fetch_base_config();

    // Boxes and, within a box, types in order of first appearance.
    std::vector<BoxTypeTotals> totals;
    // Maps a box and type to an index in `totals`. An index stays right when the vector grows,
    // where a pointer could be left dangling.
    std::map<std::pair<std::uint64_t, int>, std::size_t> position;
    for (const auto& pdisk : base->pdisk()) {
        // totals.size() is the index the new element will get, so a new key must be followed at
        // once by the emplace_back below.
        const auto [it, added] = position.try_emplace({pdisk.boxid(), static_cast<int>(pdisk.type())}, totals.size());
        if (added) {
            BoxTypeTotals& added_totals = totals.emplace_back();
            added_totals.box_id = pdisk.boxid();
            added_totals.type = enum_name(pdisk.type());
        }
        BoxTypeTotals& sum = totals[it->second];
        const auto& metrics = pdisk.pdiskmetrics();
        ++sum.pdisks;
        ++sum.by_status[enum_name(pdisk.drivestatus())];
        sum.total += metrics.totalsize();
        sum.available += metrics.availablesize();
        // If a PDisk reports more available than total, the unsigned difference wraps and the cast
        // turns it back into a negative number: 100 - 130 adds -30.
        sum.used += static_cast<std::int64_t>(metrics.totalsize() - metrics.availablesize());
    }
    // Rows of one box stay together, in the order the box first appeared.
    std::vector<std::uint64_t> box_order;
    // Points into `totals`, which must not grow from here on. PDisks seen as box 2, box 1, then
    // box 2 with another type give both rows of box 2 first, then box 1.
    std::map<std::uint64_t, std::vector<const BoxTypeTotals*>> by_box;
    for (const auto& sum : totals) {
        auto& list = by_box[sum.box_id];
        if (list.empty()) {
            box_order.push_back(sum.box_id);
        }
        list.push_back(&sum);
    }

    table::Rows rows;
    rows.reserve(totals.size());
    for (const std::uint64_t box_id : box_order) {
        for (const BoxTypeTotals* sum : by_box[box_id]) {
            table::Row& row = rows.emplace_back();
            put(row, "BoxId", sum->box_id);
            put(row, "DiskType", sum->type);
            put(row, "PDisks_TOTAL", sum->pdisks);
            // by_status holds only the statuses that occurred, so the other status cells are still
            // missing from the row at this point.
            for (const auto& [status, count] : sum->by_status) {
                put(row, "PDisks_" + status, count);
            }
            // Taken from the summed sizes, so large PDisks weigh more: 50 of 100 used and 90 of
            // 900 used make 140 / 1000, or 14 %, not the mean of 50 % and 10 %.
            put(row, "Usage", listing::usage_fraction(static_cast<double>(sum->used), static_cast<double>(sum->total)));
            put(row, "AvailableSize", sum->available);
            put(row, "UsedSize", sum->used);
            put(row, "TotalSize", sum->total);
            listing::fill_missing_with_zero(row, visible);
        }
    }
    output.dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::box_list

namespace vantel::cmd {

// constinit requires initialisation at compile time, so the unit is complete before any dynamic
// initialisation runs. The column lists are vectors constructed later; only their addresses are
// stored here.
constinit const CommandUnit vantel_cmd_box_list{
    .name = "vantel_cmd_box_list",
    .description = "List boxes",
    .add_options = &box_list::add_options,
    .do_ = &box_list::do_,
    .columns = &box_list::COLUMNS,
    .default_columns = &box_list::DEFAULT_COLUMNS,
};

}  // namespace vantel::cmd
