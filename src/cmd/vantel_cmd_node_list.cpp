// node list: one table row per node id.

#include <cstdint>

#include "cmd/units.h"
#include "lib/common/ordered_map.h"
#include "lib/common/snapshot.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::node_list {

namespace {

using listing::enum_name;
using listing::put;

// Builds one row per node from the base config snapshot, keyed by node id in an ordered map, and
// hands the rows to the table writer with COLUMNS as both the order and the default selection.
const std::vector<std::string> COLUMNS = {"NodeId", "NodeType", "FQDN", "IcPort", "DC", "Rack"};

void add_options(ArgumentParser& parser) {
    // This temporary only registers the table options; do_ builds a second TableOutput that knows
    // the columns.
    table::TableOutput({}).add_options(parser);
}

void do_(const ParsedArgs& args) {
    const auto base = fetch_base_config();

    // A later record of the same node replaces the cells but keeps the place.
    OrderedMap<std::uint32_t, table::Row> rows_by_node;
    for (const auto& node : base->node()) {
        table::Row row;
        row.entries.reserve(COLUMNS.size());
        put(row, "NodeId", node.nodeid());
        put(row, "NodeType", enum_name(node.type()));
        put(row, "FQDN", node.hostkey().fqdn());
        put(row, "IcPort", node.hostkey().icport());
        put(row, "DC", node.location().datacenter());
        put(row, "Rack", node.location().rack());
        rows_by_node.insert_or_assign(node.nodeid(), std::move(row));
    }

    table::Rows rows;
    rows.reserve(rows_by_node.size());
    for (auto& [id, row] : rows_by_node) {
        // Moves the rows out of the map, which must not be read for its cells afterwards.
        rows.push_back(std::move(row));
    }
    const table::NameSet visible(COLUMNS.begin(), COLUMNS.end());
    table::TableOutput({.cols_order = COLUMNS, .default_visible_columns = visible}).dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::node_list

namespace vantel::cmd {

// Only the address of COLUMNS is a compile-time constant. The vector is filled during dynamic
// initialisation, so its contents must not be read earlier than that.
constinit const CommandUnit vantel_cmd_node_list{
    .name = "vantel_cmd_node_list",
    .description = "List nodes",
    .add_options = &node_list::add_options,
    .do_ = &node_list::do_,
    .columns = &node_list::COLUMNS,
    .default_columns = &node_list::COLUMNS,
};

}  // namespace vantel::cmd
