// group show storage-efficiency: compacted against stored bytes per VDisk and pool.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_show_storage_efficiency {

namespace {

// The registering table fixes the options: the "group" aggregation, units
// (hence -H) and every column in the default sort order.
table::TableOutput registration_table() {
    const std::vector<std::string> columns{
        "StoragePool",       "GroupId",          "Blobs",          "CompBlobs",         "IdxSize",
        "InplaceSize",       "HugeSize",         "CompIdxSize",    "CompInplaceSize",   "CompHugeSize",
        "Size",              "CompSize",         "HugeHeapTotalSize", "HugeHeapUsedSize", "HugeHeapFreeSize",
        "HugeHeapWasteSize", "HugeHeapDefragSize", "Efficiency",   "HugeHeapEfficiency"};
    return table::TableOutput({.cols_order = columns,
                               .aggregations = {{.name = "group"}},
                               .col_units = table::ColUnits{}});
}

void add_options(ArgumentParser& parser) {
    registration_table().add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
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
