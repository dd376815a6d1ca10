// device list: one table row per drive the controller knows.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::device_list {

namespace {

using listing::enum_name;
using listing::put;

// The order here is the order handed to the table as cols_order. Each name is also the key that
// do_ passes to put, so a renamed column has to change in both places.
const std::vector<std::string> COLUMNS = {"SerialNumber", "FQDN", "Path", "Type", "StorageStatus",
                                          "NodeId:PDiskId", "NodeId", "Guid", "BoxId"};

// Shown without --columns, -A or an option that adds columns.
const std::vector<std::string> DEFAULT_COLUMNS = {
    "SerialNumber", "FQDN", "Path", "Type", "StorageStatus", "NodeId:PDiskId",
};

// This TableOutput only registers its options; do_ builds a second one with the column order and
// default columns when it prints.
void add_options(ArgumentParser& parser) {
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

void do_(const ParsedArgs& args) {
    const auto base = fetch_base_config(/*retrieve_devices=*/true);
    const auto fqdns = fetch_node_to_fqdn_map();

    // Serial number -> the PDisk that expects it; the later PDisk wins.
    std::unordered_map<std::string, const TPDisk*> expected_by;
    for (const auto& pdisk : base->pdisk()) {
        // A PDisk without an expected serial must stay out of the map, otherwise a drive reporting
        // an empty serial number would match it and no longer show as FREE.
        if (!pdisk.expectedserial().empty()) {
            // The map keeps pointers into base, so base has to stay alive until the last row is
            // built.
            expected_by[pdisk.expectedserial()] = &pdisk;
        }
    }

    table::Rows rows;
    rows.reserve(base->device_size());
    for (const auto& device : base->device()) {
        const auto it = expected_by.find(device.serialnumber());
        const TPDisk* pdisk = it != expected_by.end() ? it->second : nullptr;
        std::string storage_status = "FREE";
        if (pdisk != nullptr) {
            // The life stage matters only once a PDisk expects the drive: a drive at
            // ADDED_BY_VANTEL that no PDisk expects stays FREE, and a matched drive at any other
            // stage counts as added by define box.
            storage_status = device.lifestage() == NSorvanBlobStorage::TDriveLifeStage::ADDED_BY_VANTEL
                                 ? "PDISK_ADDED_BY_VANTEL"
                                 : "PDISK_ADDED_BY_DEFINE_BOX";
        }
        // A drive on a node the snapshot does not list has no host name.
        const std::string* fqdn = fqdns.find(device.nodeid());

        table::Row& row = rows.emplace_back();
        row.entries.reserve(COLUMNS.size());
        put(row, "SerialNumber", device.serialnumber());
        put(row, "FQDN", fqdn ? table::Cell(*fqdn) : table::Cell());
        put(row, "Path", device.path());
        put(row, "Type", enum_name(device.type()));
        put(row, "StorageStatus", storage_status);
        // This pair comes from the PDisk record while NodeId below comes from the drive. The match
        // is by serial number alone, so the two node ids can differ.
        put(row, "NodeId:PDiskId", pdisk ? pdisk_id_text(get_pdisk_id(*pdisk)) : std::string("NULL"));
        put(row, "NodeId", device.nodeid());
        // A guid of 0 counts as unset and is shown as NULL.
        put(row, "Guid", device.guid() != 0 ? table::Cell(device.guid()) : table::Cell("NULL"));
        put(row, "BoxId", device.boxid());
    }
    const table::NameSet visible(DEFAULT_COLUMNS.begin(), DEFAULT_COLUMNS.end());
    table::TableOutput({.cols_order = COLUMNS, .col_units = table::ColUnits{}, .default_visible_columns = visible})
        .dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::device_list

namespace vantel::cmd {

// constinit works because only addresses are stored. The vectors behind columns and
// default_columns are filled during dynamic initialization, so they must not be read through this
// object before that.
constinit const CommandUnit vantel_cmd_device_list{
    .name = "vantel_cmd_device_list",
    .description = "List available storage devices",
    .add_options = &device_list::add_options,
    .do_ = &device_list::do_,
    .columns = &device_list::COLUMNS,
    .default_columns = &device_list::DEFAULT_COLUMNS,
};

}  // namespace vantel::cmd
