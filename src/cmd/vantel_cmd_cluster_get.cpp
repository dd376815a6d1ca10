// cluster get: the controller's cluster-wide settings as a one-row table.

#include <string>

#include "cmd/units.h"
#include "lib/common/bsc_channel.h"
#include "lib/commands/errors.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::cluster_get {

namespace {

using listing::put;
using NSorvanBlobStorage::TUpdateSettings;

// The order here is the order of the printed columns. Each name has to match a key that do_ passes
// to put(), because the name is all that ties a cell to its column.
const std::vector<std::string> COLUMNS = {
    "DefaultMaxSlots",  "EnableSelfHeal",      "EnableDonorMode",        "ScrubPeriodicitySeconds",
    "PDiskSpaceMarginPromille", "GroupReserveMin", "GroupReservePartPPM", "MaxScrubbedDisksAtOnce",
    "EnableGroupLayoutSanitizer", "PDiskSpaceColorBorder",
};

void add_options(ArgumentParser& parser) {
    // This TableOutput only registers the table options. do_ builds its own with the real columns.
    table::TableOutput({}).add_options(parser);
}

// The settings through a ReadSettings request (rolled back with --dry-run).
TUpdateSettings fetch_settings(const ParsedArgs& args) {
    NSorvanBlobStorage::TConfigRequest request = create_bsc_request(args);
    request.add_command()->mutable_readsettings();
    const NSorvanBlobStorage::TConfigResponse response = invoke_bsc_request(request);
    // One command was sent, so exactly one status must come back. The check has to stand before
    // status(0), which needs at least one element.
    if (response.status_size() != 1) {
        throw GeneralError("ReadSettings returned " + std::to_string(response.status_size()) +
                           " statuses instead of one");
    }
    const auto& status = response.status(0);
    if (!status.success()) {
        throw GeneralError("ReadSettings failed with error: " + status.errordescription());
    }
    // The settings are returned by value because the response they belong to ends with this
    // function.
    return status.settings();
}

// First value of a repeated field; a field without values prints empty.
template <class Values, class Convert>
table::Cell first_value(const Values& values, Convert convert) {
    // An empty cell means the controller sent no value. A setting of 0 or false has a value and
    // still gets a filled cell.
    return values.empty() ? table::Cell() : table::Cell(convert(values[0]));
}

template <class Values>
table::Cell first_value(const Values& values) {
    return first_value(values, [](auto value) { return value; });
}

void do_(const ParsedArgs& args) {
    const TUpdateSettings settings = fetch_settings(args);

    table::Rows rows(1);
    table::Row& row = rows[0];
    put(row, "DefaultMaxSlots", first_value(settings.defaultmaxslots()));
    put(row, "EnableSelfHeal", first_value(settings.enableselfheal()));
    put(row, "EnableDonorMode", first_value(settings.enabledonormode()));
    put(row, "ScrubPeriodicitySeconds", first_value(settings.scrubperiodicityseconds()));
    put(row, "PDiskSpaceMarginPromille", first_value(settings.pdiskspacemarginpromille()));
    put(row, "GroupReserveMin", first_value(settings.groupreservemin()));
    put(row, "GroupReservePartPPM", first_value(settings.groupreservepartppm()));
    put(row, "MaxScrubbedDisksAtOnce", first_value(settings.maxscrubbeddisksatonce()));
    put(row, "EnableGroupLayoutSanitizer", first_value(settings.enablegrouplayoutsanitizer()));
    // The repeated enum field yields plain integers, so the value is cast back to the enum and
    // shown by name instead of as a number.
    put(row, "PDiskSpaceColorBorder", first_value(settings.pdiskspacecolorborder(), [](int color) {
            return listing::enum_name(static_cast<NSorvanBlobStorage::TPDiskSpaceColor::E>(color));
        }));

    const table::NameSet visible(COLUMNS.begin(), COLUMNS.end());
    table::TableOutput({.cols_order = COLUMNS, .default_visible_columns = visible}).dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::cluster_get

namespace vantel::cmd {

// constinit works although COLUMNS is a vector built at run time, because only its address is
// stored. Nothing may read the columns through this unit before static initialization is done.
constinit const CommandUnit vantel_cmd_cluster_get{
    .name = "vantel_cmd_cluster_get",
    .description = "Get cluster wide settings",
    .add_options = &cluster_get::add_options,
    .do_ = &cluster_get::do_,
    .columns = &cluster_get::COLUMNS,
    .default_columns = &cluster_get::COLUMNS,
};

}  // namespace vantel::cmd
