/*
 * Runs configuration requests against the cluster state as transactions. A request first brings
 * time-driven state up to date, then runs its commands in order, each under its own savepoint, and
 * finally commits all of them or none. Group statuses are recomputed from the groups touched along
 * the way, which is also how refresh() and recompute_group_statuses() work. Nothing here locks, so
 * the caller must guard the state.
 */
#include "sim/controller/controller.h"

#include <string>
#include <vector>

#include "sim/controller/commands.h"
#include "sim/controller/group_status.h"
#include "sim/controller/slot_lifecycle.h"
#include "sim/controller/virtual_groups.h"

namespace sim {

namespace {

using namespace ctl;
using Cmd = NSorvanBlobStorage::TConfigRequest::TCommand;

void dispatch(Tx& tx, const Cmd& command, TStatus& status) {
    switch (command.Command_case()) {
        case Cmd::kQueryBaseConfig: return run_query_base_config(tx, command.querybaseconfig(), status);
        case Cmd::kReadStoragePool: return run_read_storage_pool(tx, command.readstoragepool(), status);
        case Cmd::kDefineStoragePool: return run_define_storage_pool(tx, command.definestoragepool(), status);
        case Cmd::kUpdateDriveStatus: return run_update_drive_status(tx, command.updatedrivestatus(), status);
        case Cmd::kReassignGroupDisk: return run_reassign_group_disk(tx, command.reassigngroupdisk(), status);
        case Cmd::kDropDonorDisk: return run_drop_donor_disk(tx, command.dropdonordisk(), status);
        case Cmd::kWipeVDisk: return run_wipe_vdisk(tx, command.wipevdisk(), status);
        case Cmd::kSetVDiskReadOnly: return run_set_vdisk_read_only(tx, command.setvdiskreadonly(), status);
        case Cmd::kAddDriveSerial: return run_add_drive_serial(tx, command.adddriveserial(), status);
        case Cmd::kRemoveDriveSerial: return run_remove_drive_serial(tx, command.removedriveserial(), status);
        case Cmd::kMigrateToSerial: return run_migrate_to_serial(tx, command.migratetoserial(), status);
        case Cmd::kUpdateSettings: return run_update_settings(tx, command.updatesettings(), status);
        case Cmd::kReadSettings: return run_read_settings(tx, command.readsettings(), status);
        case Cmd::kAllocateVirtualGroup: return run_allocate_virtual_group(tx, command.allocatevirtualgroup(), status);
        case Cmd::kDecommitGroups: return run_decommit_groups(tx, command.decommitgroups(), status);
        case Cmd::kCancelVirtualGroup: return run_cancel_virtual_group(tx, command.cancelvirtualgroup(), status);
        case Cmd::COMMAND_NOT_SET: fail(TStatus::kGeneric, "Empty command");
        default: break;
    }
    // The oneof's case value is the protobuf field number, which lets the message name the refused
    // command.
    const auto* field = Cmd::descriptor()->FindFieldByNumber(int(command.Command_case()));
    fail(TStatus::kGeneric, "Command is not supported by this controller: " + (field ? field->name() : "?"));
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : "; ") + part;
    return out;
}

}  // namespace

NSorvanBlobStorage::TConfigResponse execute_config_request(ClusterState& state,
                                                           const NSorvanBlobStorage::TConfigRequest& request,
                                                           const ControllerOptions& options, TimeMs now) {
    // Runs in a transaction of its own that is committed before the request's begins, so its
    // effects stay even if the request is rolled back.
    refresh(state, options, now);
    Tx tx(state, options, now, flags_of(request));
    NSorvanBlobStorage::TConfigResponse response;
    std::vector<std::string> errors;
    for (const auto& command : request.command()) {
        TStatus& status = *response.add_status();
        const Savepoint sp = savepoint(tx);
        try {
            dispatch(tx, command, status);
            // Done inside the try block, so an exception while updating groups refuses the command
            // as well.
            update_touched_groups(tx);
            status.set_success(true);
        } catch (const std::exception& e) {
            // A refused command changes nothing; the ones after it still
            // report what they would do.
            rollback_to(tx, sp);
            // Groups touched by the refused command must not carry over into the update that
            // follows the next command.
            tx.touched_groups.clear();
            const auto* refusal = dynamic_cast<const CommandError*>(&e);
            // Drops whatever the handler had already written, so a refused entry holds only the
            // failure fields.
            status.Clear();
            status.set_success(false);
            status.set_failreason(refusal ? refusal->reason : TStatus::kGeneric);
            status.set_errordescription(refusal ? e.what() : std::string("Internal error: ") + e.what());
            errors.push_back(status.errordescription());
        }
    }
    // Consulted only when the request would otherwise commit; command errors and requested
    // rollbacks keep their own messages.
    if (errors.empty() && !request.rollback() && options.refuse_commits)
        errors.push_back("Error# configuration changed concurrently, request refused");
    if (errors.empty() && !request.rollback()) {
        // Changes have to be checked before the commit. From sequence number 7, a request that
        // changes something returns 8, while a purely reading, refused or rolled-back one returns
        // 7.
        if (has_changes(tx)) ++state.config_tx_seq_no;
        commit(tx);
        response.set_success(true);
    } else {
        // The empty savepoint stands for the start of the transaction, so commands that succeeded
        // are undone too. A requested rollback therefore reports overall failure even though its
        // individual statuses may say success.
        rollback_to(tx, {});
        response.set_success(false);
        response.set_errordescription(errors.empty() ? "transaction rollback" : join(errors));
    }
    response.set_configtxseqno(state.config_tx_seq_no);
    return response;
}

void refresh(ClusterState& state, const ControllerOptions& options, TimeMs now) {
    Tx tx(state, options, now);
    // Both results are stored before being combined, because calling the functions directly inside
    // || would skip the virtual groups whenever a slot had advanced.
    const bool slots = advance_slots(tx);
    const bool groups = advance_virtual_groups(tx);
    if (slots || groups) update_touched_groups(tx);
    commit(tx);
}

void recompute_group_statuses(ClusterState& state) {
    const ControllerOptions options;
    Tx tx(state, options, 0);
    // Touching every group makes the update cover the whole configuration, not just groups changed
    // by a command.
    for (const auto& group : state.base.group()) touch_group(tx, group.groupid());
    update_touched_groups(tx);
    commit(tx);
}

}  // namespace sim
