// The unit list and the command structure of the program.

#include "cmd/units.h"
#include "lib/commands/registry.h"

namespace vantel {

// Holds the addresses of the units declared in cmd/units.h and owns none of them. The entries
// follow the leaves of default_structure() read depth first, and the words on the way to a leaf,
// joined by underscores, give the unit's name: "group", "show", "blob-info" belongs to
// vantel_cmd_group_show_blob_info. A new command therefore needs an entry here as well as a leaf
// there.
const std::vector<const CommandUnit*>& modules() {
    static const std::vector<const CommandUnit*> units{
        &cmd::vantel_cmd_device_list,
        &cmd::vantel_cmd_pdisk_add_by_serial,
        &cmd::vantel_cmd_pdisk_remove_by_serial,
        &cmd::vantel_cmd_pdisk_set,
        &cmd::vantel_cmd_pdisk_list,
        &cmd::vantel_cmd_vdisk_evict,
        &cmd::vantel_cmd_vdisk_list,
        &cmd::vantel_cmd_vdisk_set_read_only,
        &cmd::vantel_cmd_vdisk_remove_donor,
        &cmd::vantel_cmd_vdisk_wipe,
        &cmd::vantel_cmd_group_add,
        &cmd::vantel_cmd_group_check,
        &cmd::vantel_cmd_group_decommit,
        &cmd::vantel_cmd_group_show_blob_info,
        &cmd::vantel_cmd_group_show_storage_efficiency,
        &cmd::vantel_cmd_group_show_usage_by_tablets,
        &cmd::vantel_cmd_group_state,
        &cmd::vantel_cmd_group_take_snapshot,
        &cmd::vantel_cmd_group_list,
        &cmd::vantel_cmd_group_virtual_create,
        &cmd::vantel_cmd_group_virtual_cancel,
        &cmd::vantel_cmd_pool_list,
        &cmd::vantel_cmd_pool_create_virtual,
        &cmd::vantel_cmd_box_list,
        &cmd::vantel_cmd_node_list,
        &cmd::vantel_cmd_cluster_balance,
        &cmd::vantel_cmd_cluster_get,
        &cmd::vantel_cmd_cluster_set,
        &cmd::vantel_cmd_cluster_workload_run,
        &cmd::vantel_cmd_cluster_list,
    };
    return units;
}

namespace {

// A leaf of the tree: the flag is false and there are no children.
StructureNode command(const char* word) {
    return {word, false, {}};
}

// An inner node: the flag is true. The children are taken by value and moved on, so nested calls
// build the tree from the inside out.
StructureNode group(const char* word, std::vector<StructureNode> children) {
    return {word, true, std::move(children)};
}

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. Groups can nest, as "show" and "virtual" do inside "group".
const std::vector<StructureNode>& default_structure() {
    static const std::vector<StructureNode> structure{
        group("device", {command("list")}),
        group("pdisk", {command("add-by-serial"), command("remove-by-serial"), command("set"), command("list")}),
        group("vdisk", {command("evict"), command("list"), command("set-read-only"), command("remove-donor"),
                        command("wipe")}),
        group("group", {command("add"), command("check"), command("decommit"),
                        group("show", {command("blob-info"), command("storage-efficiency"),
                                       command("usage-by-tablets")}),
                        command("state"), command("take-snapshot"), command("list"),
                        group("virtual", {command("create"), command("cancel")})}),
        group("pool", {command("list"), group("create", {command("virtual")})}),
        group("box", {command("list")}),
        group("node", {command("list")}),
        group("cluster", {command("balance"), command("get"), command("set"), group("workload", {command("run")}),
                          command("list")}),
    };
    return structure;
}

}  // namespace vantel
