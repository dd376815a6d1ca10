// AllocateVirtualGroup, DecommitGroups and CancelVirtualGroup, and the steps
// that follow them over time: a new virtual group is NEW, then WORKING (or
// CREATE_FAILED); a decommitted group goes PENDING, IN_PROGRESS, DONE.
#include "sim/controller/virtual_groups.h"

#include <set>
#include <vector>

#include "sim/controller/commands.h"
#include "sim/controller/layout.h"
#include "sim/controller/lookup.h"

namespace sim::ctl {

namespace {

using NSorvanBlobStorage::TGroupDecommitStatus;
using NSorvanBlobStorage::TGroupStatus;

std::string group_text(uint32_t id) { return "GroupId# " + std::to_string(id); }

// Blob depot tablet ids handed out to virtual groups.
uint64_t blob_depot_id(uint32_t group_id) { return 72075186224037888ull + (group_id & 0x7fffffffu); }

// Why channels in these pools cannot be set up, or empty.
std::string channel_problem(Tx& tx, const google::protobuf::RepeatedPtrField<NSorvanRuroRodad::TChannelProfile>& profiles) {
    // Stops at the first profile whose pool name is unknown. An empty list of profiles is no
    // problem and gives an empty string.
    for (const auto& profile : profiles) {
        bool found = false;
        for (const auto& pool : tx.state.pools) found = found || pool.name() == profile.storagepoolname();
        if (!found) return "storage pool for channel profile not found StoragePoolName# " + profile.storagepoolname();
    }
    return {};
}

// The step is keyed by group, so scheduling replaces one already waiting. With tx.now 1000 and a
// delay of 500 it falls due at 1500. An empty error means the step will succeed.
void schedule(Tx& tx, uint32_t group_id, std::string error = {}) {
    set_group_step(tx, group_id, GroupStep{tx.now + tx.options.virtual_group_step_ms, std::move(error)});
}

// Remembers the hive and channel pools the blob depot of the group is set up for.
template <class Command>
void record_blob_depot(Tx& tx, uint32_t group_id, const Command& cmd) {
    // Both commands are stored as a TDecommitGroups naming this single group, so one map serves
    // new virtual groups and decommitted ones.
    NSorvanBlobStorage::TDecommitGroups owner;
    owner.add_groupids(group_id);
    // The else branch takes the tenant to be a database, which holds because both callers refuse a
    // command with no tenant set.
    if (cmd.Tenant_case() == Command::kHiveId)
        owner.set_hiveid(cmd.hiveid());
    else
        owner.set_database(cmd.database());
    *owner.mutable_channelprofiles() = cmd.channelprofiles();
    set_blob_depot(tx, group_id, std::move(owner));
}

}  // namespace

// A missing name or tenant and a duplicate name are refused at once. Pool and channel problems are
// not: the group is created as NEW, the error travels in its scheduled step, and
// advance_virtual_groups turns it into CREATE_FAILED.
void run_allocate_virtual_group(Tx& tx, const NSorvanBlobStorage::TAllocateVirtualGroup& cmd, TStatus& status) {
    if (cmd.name().empty()) fail(TStatus::kGeneric, "Virtual group name must be set");
    if (cmd.Tenant_case() == NSorvanBlobStorage::TAllocateVirtualGroup::TENANT_NOT_SET)
        fail(TStatus::kGeneric, "HiveId or Database must be set");
    // The state is not looked at, so a group whose creation failed still holds its name until it
    // is cancelled.
    for (const auto& group : tx.state.base.group())
        if (group.has_virtualgroupinfo() && group.virtualgroupinfo().name() == cmd.name())
            fail(TStatus::kAlready, "Virtual group with such name already exists Name# " + cmd.name());

    // The pool is resolved now; a missing one makes the creation fail later,
    // as the blob depot cannot be set up.
    std::string error;
    const TPool* pool = nullptr;
    if (cmd.has_storagepoolid()) {
        const int idx = find_pool(tx.state, cmd.storagepoolid().boxid(), cmd.storagepoolid().storagepoolid());
        if (idx >= 0) pool = &tx.state.pools[idx];
    } else {
        for (const auto& p : tx.state.pools)
            if (p.name() == cmd.storagepoolname()) {
                // A second pool with the same name makes the choice ambiguous. pool keeps pointing
                // at the first match, so the record still takes its ids and erasure from there
                // while the creation is set to fail.
                if (pool) {
                    error = "storage pool name is not unique StoragePoolName# " + cmd.storagepoolname();
                    break;
                }
                pool = &p;
            }
    }
    // The first problem found is kept: an ambiguous name is not overwritten by a later channel
    // error.
    if (!pool && error.empty()) error = "storage pool not found";
    if (error.empty()) error = channel_problem(tx, cmd.channelprofiles());

    const uint32_t group_id = next_group_id(tx);
    const int idx = add_group(tx);
    // Written directly instead of through edit_group, as undoing add_group removes the whole
    // record with its fields. No slots are added, and an empty slot list is how the functions
    // below recognise a virtual group.
    TGroup& group = *tx.state.base.mutable_group(idx);
    group.set_groupid(group_id);
    group.set_groupgeneration(1);
    group.set_erasurespecies(pool ? pool->erasurespecies() : "none");
    if (pool) {
        group.set_boxid(pool->boxid());
        group.set_storagepoolid(pool->storagepoolid());
    }
    // Both statuses stay UNKNOWN until the creation step succeeds and sets them to FULL.
    group.set_operatingstatus(TGroupStatus::UNKNOWN);
    group.set_expectedstatus(TGroupStatus::UNKNOWN);
    auto& info = *group.mutable_virtualgroupinfo();
    info.set_state(NSorvanBlobStorage::NEW);
    info.set_name(cmd.name());
    // add_group leaves the index alone, so the record is registered here, after its id is set.
    index_group_added(tx, idx);
    schedule(tx, group_id, std::move(error));
    record_blob_depot(tx, group_id, cmd);
    status.add_groupid(group_id);
}

// Groups are checked and edited one at a time, so a refusal at the third leaves the first two
// changed in tx. The journal is what lets the caller undo them.
void run_decommit_groups(Tx& tx, const NSorvanBlobStorage::TDecommitGroups& cmd, TStatus& status) {
    if (cmd.groupids().empty()) fail(TStatus::kGeneric, "No groups to decommit");
    if (cmd.Tenant_case() == NSorvanBlobStorage::TDecommitGroups::TENANT_NOT_SET)
        fail(TStatus::kGeneric, "HiveId or Database must be set");
    if (const std::string problem = channel_problem(tx, cmd.channelprofiles()); !problem.empty())
        fail(TStatus::kGeneric, "Cannot decommit groups: " + problem);
    std::set<uint32_t> seen;
    for (uint32_t group_id : cmd.groupids()) {
        // Ids 5, 5, 7 report groups 5 and 7. Without this skip the second 5 would find itself
        // PENDING and be refused as kAlready.
        if (!seen.insert(group_id).second) continue;  // a repeated id is the same group
        const int idx = find_group(tx, group_id);
        if (idx < 0) fail(TStatus::kGroupNotFound, "Group not found " + group_text(group_id));
        const TGroup& group = tx.state.base.group(idx);
        if (!is_dynamic_group(group_id)) fail(TStatus::kGeneric, "Static group cannot be decommitted " + group_text(group_id));
        if (group.vslotid_size() == 0) fail(TStatus::kGeneric, "Virtual group cannot be decommitted " + group_text(group_id));
        // A group without virtual group info reads the default message here, so no presence check
        // is needed. DONE is refused as well as the two running states.
        if (group.virtualgroupinfo().decommitstatus() != TGroupDecommitStatus::NONE)
            fail(TStatus::kAlready, "Group is already being decommitted " + group_text(group_id));
        auto& info = *edit_group(tx, idx).mutable_virtualgroupinfo();
        info.set_state(NSorvanBlobStorage::WORKING);
        info.set_decommitstatus(TGroupDecommitStatus::PENDING);
        schedule(tx, group_id);
        record_blob_depot(tx, group_id, cmd);
        status.add_groupid(group_id);
    }
}

// Cancelling a virtual group deletes it, while cancelling a decommit keeps the group and only
// drops the decommit data. The slot list decides which case applies.
void run_cancel_virtual_group(Tx& tx, const NSorvanBlobStorage::TCancelVirtualGroup& cmd, TStatus&) {
    const int idx = find_group(tx, cmd.groupid());
    if (idx < 0) fail(TStatus::kGroupNotFound, "Group not found " + group_text(cmd.groupid()));
    const TGroup& group = tx.state.base.group(idx);
    if (!group.has_virtualgroupinfo())
        fail(TStatus::kGeneric, "Group is neither being created nor decommitted " + group_text(cmd.groupid()));
    const auto& info = group.virtualgroupinfo();
    if (group.vslotid_size() == 0) {
        // NEW and CREATE_FAILED groups get past this check, so cancelling is also the way to clear
        // away a failed creation.
        if (info.state() == NSorvanBlobStorage::WORKING)
            fail(TStatus::kGeneric, "Virtual group is already created " + group_text(cmd.groupid()));
        // Both maps are keyed by group id and would outlive the record, so their entries go with
        // it.
        set_group_step(tx, cmd.groupid(), std::nullopt);
        set_blob_depot(tx, cmd.groupid(), std::nullopt);
        // Must come last: group and info refer into the removed record, and idx may now belong to
        // another group.
        remove_group(tx, idx);
        return;
    }
    // Together with the NONE check this leaves PENDING and IN_PROGRESS as the states that can be
    // cancelled.
    if (info.decommitstatus() == TGroupDecommitStatus::DONE)
        fail(TStatus::kGeneric, "Group decommit is already done " + group_text(cmd.groupid()));
    if (info.decommitstatus() == TGroupDecommitStatus::NONE)
        fail(TStatus::kGeneric, "Group is not being decommitted " + group_text(cmd.groupid()));
    set_group_step(tx, cmd.groupid(), std::nullopt);
    set_blob_depot(tx, cmd.groupid(), std::nullopt);
    // Clears the depot id and state along with the decommit status, so the group can be
    // decommitted again later.
    edit_group(tx, idx).clear_virtualgroupinfo();
}

bool advance_virtual_groups(Tx& tx) {
    // Due steps are copied out first, because the loop below erases from and adds to group_steps,
    // which would break iteration over the map itself.
    std::vector<std::pair<uint32_t, GroupStep>> due;
    for (const auto& [group_id, step] : tx.state.group_steps)
        if (step.at <= tx.now) due.emplace_back(group_id, step);
    for (const auto& [group_id, step] : due) {
        // The old step is erased before the group is handled; doing it afterwards would wipe the
        // follow-up step that schedule stores for a PENDING group.
        set_group_step(tx, group_id, std::nullopt);
        const int idx = find_group(tx, group_id);
        // A step whose group is gone or no longer has virtual group info is used up without
        // effect.
        if (idx < 0 || !tx.state.base.group(idx).has_virtualgroupinfo()) continue;
        TGroup& group = edit_group(tx, idx);
        auto& info = *group.mutable_virtualgroupinfo();
        if (group.vslotid_size() == 0) {
            // Only a NEW group can be completed, so a stray step cannot change one that is already
            // WORKING or CREATE_FAILED.
            if (info.state() != NSorvanBlobStorage::NEW) continue;
            if (step.error.empty()) {
                info.set_state(NSorvanBlobStorage::WORKING);
                info.set_rurorodadid(blob_depot_id(group_id));
                group.set_operatingstatus(TGroupStatus::FULL);
                group.set_expectedstatus(TGroupStatus::FULL);
                group.set_seenoperational(true);
            } else {
                info.set_state(NSorvanBlobStorage::CREATE_FAILED);
                info.set_errorreason(step.error);
            }
        } else if (info.decommitstatus() == TGroupDecommitStatus::PENDING) {
            info.set_decommitstatus(TGroupDecommitStatus::IN_PROGRESS);
            info.set_rurorodadid(blob_depot_id(group_id));
            // The next step counts from this call, not from when the last fell due, and is not in
            // due, so a group moves one state per call. With a delay of 500, a decommit at 1000
            // can be IN_PROGRESS at 1500 and DONE at 2000.
            schedule(tx, group_id);
        } else if (info.decommitstatus() == TGroupDecommitStatus::IN_PROGRESS) {
            // Nothing is scheduled after DONE, which ends the chain.
            info.set_decommitstatus(TGroupDecommitStatus::DONE);
        }
    }
    // True even if no group changed state, since using up a due step already altered group_steps.
    return !due.empty();
}

}  // namespace sim::ctl
