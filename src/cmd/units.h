/*
 * Declares the command units so that modules() can take their addresses while each unit is defined
 * in a source of its own.
 */
#pragma once

// The command units of the program, one per command.

#include "lib/commands/command.h"

namespace vantel::cmd {

// A const object at namespace scope has internal linkage unless it was declared extern before. A
// source defining a unit must therefore include this header, as the one for box list does, or the
// linker will not find the unit that modules() refers to. The name and namespace must match
// exactly for the same reason.
extern const CommandUnit vantel_cmd_device_list;
extern const CommandUnit vantel_cmd_pdisk_add_by_serial;
extern const CommandUnit vantel_cmd_pdisk_remove_by_serial;
extern const CommandUnit vantel_cmd_pdisk_set;
extern const CommandUnit vantel_cmd_pdisk_list;
extern const CommandUnit vantel_cmd_vdisk_evict;
extern const CommandUnit vantel_cmd_vdisk_list;
extern const CommandUnit vantel_cmd_vdisk_set_read_only;
extern const CommandUnit vantel_cmd_vdisk_remove_donor;
extern const CommandUnit vantel_cmd_vdisk_wipe;
extern const CommandUnit vantel_cmd_group_add;
extern const CommandUnit vantel_cmd_group_check;
extern const CommandUnit vantel_cmd_group_decommit;
extern const CommandUnit vantel_cmd_group_show_blob_info;
extern const CommandUnit vantel_cmd_group_show_storage_efficiency;
extern const CommandUnit vantel_cmd_group_show_usage_by_tablets;
extern const CommandUnit vantel_cmd_group_state;
extern const CommandUnit vantel_cmd_group_take_snapshot;
extern const CommandUnit vantel_cmd_group_list;
extern const CommandUnit vantel_cmd_group_virtual_create;
extern const CommandUnit vantel_cmd_group_virtual_cancel;
extern const CommandUnit vantel_cmd_pool_list;
extern const CommandUnit vantel_cmd_pool_create_virtual;
extern const CommandUnit vantel_cmd_box_list;
extern const CommandUnit vantel_cmd_node_list;
extern const CommandUnit vantel_cmd_cluster_balance;
extern const CommandUnit vantel_cmd_cluster_get;
extern const CommandUnit vantel_cmd_cluster_set;
extern const CommandUnit vantel_cmd_cluster_workload_run;
extern const CommandUnit vantel_cmd_cluster_list;

}  // namespace vantel::cmd
