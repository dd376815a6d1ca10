// Handlers of the configuration commands. Each evaluates one command within
// the transaction, fills its status entry and throws CommandError when the
// controller refuses it.
#pragma once

#include "sim/controller/transaction.h"

namespace sim::ctl {

using NSorvanBlobStorage::TConfigRequest;

// All handlers of one request share the same Tx, so a command works on top of what earlier ones
// did. A handler that throws need not undo its partial work or tidy its status:
// execute_config_request() rolls back to the savepoint taken before the command and clears the
// entry. It also sets the success flag once the handler has returned.
void run_query_base_config(Tx& tx, const NSorvanBlobStorage::TQueryBaseConfig& cmd, TStatus& status);
void run_read_storage_pool(Tx& tx, const NSorvanBlobStorage::TReadStoragePool& cmd, TStatus& status);
void run_define_storage_pool(Tx& tx, const NSorvanBlobStorage::TDefineStoragePool& cmd, TStatus& status);
void run_update_drive_status(Tx& tx, const NSorvanBlobStorage::TUpdateDriveStatus& cmd, TStatus& status);
void run_reassign_group_disk(Tx& tx, const NSorvanBlobStorage::TReassignGroupDisk& cmd, TStatus& status);
void run_drop_donor_disk(Tx& tx, const NSorvanBlobStorage::TDropDonorDisk& cmd, TStatus& status);
void run_wipe_vdisk(Tx& tx, const NSorvanBlobStorage::TWipeVDisk& cmd, TStatus& status);
void run_set_vdisk_read_only(Tx& tx, const NSorvanBlobStorage::TSetVDiskReadOnly& cmd, TStatus& status);
void run_add_drive_serial(Tx& tx, const NSorvanBlobStorage::TAddDriveSerial& cmd, TStatus& status);
void run_remove_drive_serial(Tx& tx, const NSorvanBlobStorage::TRemoveDriveSerial& cmd, TStatus& status);
void run_migrate_to_serial(Tx& tx, const NSorvanBlobStorage::TMigrateToSerial& cmd, TStatus& status);
void run_update_settings(Tx& tx, const NSorvanBlobStorage::TUpdateSettings& cmd, TStatus& status);
void run_read_settings(Tx& tx, const NSorvanBlobStorage::TReadSettings& cmd, TStatus& status);
void run_allocate_virtual_group(Tx& tx, const NSorvanBlobStorage::TAllocateVirtualGroup& cmd, TStatus& status);
void run_decommit_groups(Tx& tx, const NSorvanBlobStorage::TDecommitGroups& cmd, TStatus& status);
// A new command needs a declaration here and a case in dispatch(); without the case it is refused
// as unsupported.
void run_cancel_virtual_group(Tx& tx, const NSorvanBlobStorage::TCancelVirtualGroup& cmd, TStatus& status);

}  // namespace sim::ctl
