// pdisk list: one table row per PDisk of the snapshot.

#include <cstdint>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/message_text.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::pdisk_list {

namespace {

using listing::enum_name;
using listing::put;

// Lists the PDisks of the base config snapshot, one row each in snapshot order. do_ fetches the
// snapshot and a map from node id to host name, settles which columns show by default, then lets
// make_row fill the cells. make_row writes a cell for every name in COLUMNS whatever is visible,
// and the choice of what to print is left to the table writer. A new column therefore needs both
// an entry here and a put in make_row.
const std::vector<std::string> COLUMNS = {
    "NodeId:PDiskId", "NodeId", "PDiskId", "ExpectedSerial", "LastSeenSerial", "FQDN", "Path", "Type", "Status",
    "DecommitStatus", "Kind", "BoxId", "Guid", "NumStaticSlots", "ExpectedSlotCount", "PDiskConfig", "Usage",
    "UsedSize", "AvailableSize", "TotalSize", "MaxReadThroughput", "MaxWriteThroughput", "MaxIOPS",
};

// Shown without --columns, -A or an option that adds columns.
const std::vector<std::string> DEFAULT_COLUMNS = {
    "NodeId:PDiskId", "ExpectedSerial", "FQDN", "Path", "Type", "Status", "DecommitStatus",
};

const table::ColUnits UNITS = {{"Usage", "%"}, {"UsedSize", "bytes"}, {"AvailableSize", "bytes"}, {"TotalSize", "bytes"}};

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-pdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk usage"});
    // Serves only to register the table options, so it carries no units; the output built in do_
    // gets UNITS.
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

table::Row make_row(const TPDisk& pdisk, const OrderedMap<std::uint32_t, std::string>& fqdns) {
    const auto& metrics = pdisk.pdiskmetrics();
    // The cast follows the subtraction so that an available size above the total shows as a small
    // negative number, not a huge positive one: total 100 and available 130 give -30.
    const std::int64_t used = static_cast<std::int64_t>(metrics.totalsize() - metrics.availablesize());
    // Null when the node is not in the map, so it has to be tested before it is dereferenced.
    const std::string* fqdn = fqdns.find(pdisk.nodeid());

    table::Row row;
    row.entries.reserve(COLUMNS.size());
    put(row, "NodeId:PDiskId", pdisk_id_text(get_pdisk_id(pdisk)));
    put(row, "NodeId", pdisk.nodeid());
    put(row, "PDiskId", pdisk.pdiskid());
    put(row, "ExpectedSerial", pdisk.expectedserial());
    put(row, "LastSeenSerial", pdisk.lastseenserial());
    // A PDisk on a node the snapshot does not list has no host name.
    put(row, "FQDN", fqdn ? table::Cell(*fqdn) : table::Cell());
    put(row, "Path", pdisk.path());
    put(row, "Type", enum_name(pdisk.type()));
    put(row, "Status", enum_name(pdisk.drivestatus()));
    put(row, "DecommitStatus", enum_name(pdisk.decommitstatus()));
    put(row, "Kind", pdisk.kind());
    put(row, "BoxId", pdisk.boxid());
    put(row, "Guid", pdisk.guid());
    put(row, "NumStaticSlots", pdisk.numstaticslots());
    put(row, "ExpectedSlotCount", pdisk.expectedslotcount());
    put(row, "PDiskConfig", one_line_text(pdisk.pdiskconfig()));
    // Both sizes are passed as doubles, so the ratio is not cut to a whole number. With total 200
    // and available 50, the arguments are 150 and 200.
    put(row, "Usage", listing::usage_fraction(static_cast<double>(used), static_cast<double>(metrics.totalsize())));
    put(row, "UsedSize", used);
    put(row, "AvailableSize", metrics.availablesize());
    put(row, "TotalSize", metrics.totalsize());
    put(row, "MaxReadThroughput", metrics.maxreadthroughput());
    put(row, "MaxWriteThroughput", metrics.maxwritethroughput());
    put(row, "MaxIOPS", metrics.maxiops());
    return row;
}

void do_(const ParsedArgs& args) {
    const auto base = fetch_base_config();
    const auto fqdns = fetch_node_to_fqdn_map();

    // A copy, because the usage option widens the set for this run while DEFAULT_COLUMNS stays as
    // it is.
    table::NameSet visible(DEFAULT_COLUMNS.begin(), DEFAULT_COLUMNS.end());
    if (args.get_bool("show_pdisk_usage")) {
        // Adds to the defaults and does not replace them. The names must match COLUMNS exactly.
        visible.insert({"Usage", "UsedSize", "AvailableSize", "TotalSize"});
    }
    const table::TableOutput output({
        .cols_order = COLUMNS,
        .col_units = UNITS,
        .right_align = {"Usage", "UsedSize", "AvailableSize", "TotalSize"},
        .default_visible_columns = visible,
    });

    table::Rows rows;
    rows.reserve(base->pdisk_size());
    for (const auto& pdisk : base->pdisk()) {
        rows.push_back(make_row(pdisk, fqdns));
    }
    output.dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::pdisk_list

namespace vantel::cmd {

// default_columns points to the list without the usage columns, since --show-pdisk-usage takes
// effect only inside do_.
constinit const CommandUnit vantel_cmd_pdisk_list{
    .name = "vantel_cmd_pdisk_list",
    .description = "List pdisks",
    .add_options = &pdisk_list::add_options,
    .do_ = &pdisk_list::do_,
    .columns = &pdisk_list::COLUMNS,
    .default_columns = &pdisk_list::DEFAULT_COLUMNS,
};

}  // namespace vantel::cmd
