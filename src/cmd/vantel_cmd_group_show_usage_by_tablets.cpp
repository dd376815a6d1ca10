// group show usage-by-tablets: bytes per tablet channel and group.

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_show_usage_by_tablets {

namespace {

// The registering table fixes the options: the five aggregations, a
// human-readable form (hence -H) and every column in the default sort order.
table::TableOutput registration_table() {
    return table::TableOutput(
        {.cols_order = {"TabletId", "TabletType", "TabletChannel", "StoragePool", "GroupId", "GroupType", "Size",
                        "TabletMaxSize"},
         .human_readable_fn = [](table::Row&) {},
         .aggregations = {{.name = "tablet"},
                          {.name = "tablet_type"},
                          {.name = "channel"},
                          {.name = "group"},
                          {.name = "group_type"}}});
}

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--cache-file"}, {.type = Conversion::Text, .help = "Path to the cache file"});
    registration_table().add_options(parser);
}

void do_(const ParsedArgs& /*args*/) {
    throw GeneralError("not implemented yet");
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
