/*
 * Builds the requests that try to move a VDisk and reads the chosen target out of the response. A
 * trial move leaves the choice to the controller, and judge_target weighs that choice against the
 * counts. For a steered move, pdisks_to_block names the PDisks to shut out, unchanged_pdisks drops
 * those whose status has moved on, and steered_move wraps the reassignment in the rest.
 */
#include "lib/balance/moves.h"

#include "lib/common/reassign_command.h"

namespace vantel::balance {

namespace {

void add_drive_status(NSorvanBlobStorage::TConfigRequest& request, const PDiskId& pdisk,
                      NSorvanBlobStorage::EDriveStatus status) {
    auto& command = *request.add_command()->mutable_updatedrivestatus();
    command.mutable_hostkey()->set_nodeid(std::get<0>(pdisk));
    command.set_pdiskid(std::get<1>(pdisk));
    command.set_status(status);
}

}  // namespace

MoveRequest trial_move(const TVSlot& vslot) {
    MoveRequest move;
    move.request.set_rollback(true);
    add_reassign_command(move.request, vslot);
    return move;
}

DriveStatuses drive_statuses(const NSorvanBlobStorage::TBaseConfig& base) {
    DriveStatuses statuses;
    for (const auto& pdisk : base.pdisk()) {
        statuses.emplace(get_pdisk_id(pdisk), pdisk.drivestatus());
    }
    return statuses;
}

std::vector<PDiskId> unchanged_pdisks(const std::vector<PDiskId>& blocked, const LayoutCounts& counts,
                                      const DriveStatuses& fresh) {
    std::vector<PDiskId> unchanged;
    for (const PDiskId& pdisk : blocked) {
        const auto now = fresh.find(pdisk);
        const TPDisk* const* then = counts.pdisks.find(pdisk);
        // Each PDisk kept here has an entry in `fresh`, so the same map can serve as `restore` in
        // steered_move.
        if (now != fresh.end() && then != nullptr && now->second == (*then)->drivestatus()) {
            unchanged.push_back(pdisk);
        }
    }
    return unchanged;
}

MoveRequest steered_move(const TVSlot& vslot, const std::vector<PDiskId>& blocked, const DriveStatuses& restore) {
    MoveRequest move;
    move.request.set_rollback(true);
    for (const PDiskId& pdisk : blocked) {
        add_drive_status(move.request, pdisk, NSorvanBlobStorage::INACTIVE);
    }
    // Read after the blocking commands are in and before the reassignment is added: three blocked
    // PDisks give index 3.
    move.reassign_index = move.request.command_size();
    add_reassign_command(move.request, vslot);
    for (const PDiskId& pdisk : blocked) {
        // `at` throws for a PDisk without a status in `restore`, so the caller must supply one for
        // each blocked PDisk.
        add_drive_status(move.request, pdisk, restore.at(pdisk));
    }
    return move;
}

std::vector<PDiskId> pdisks_to_block(const LayoutCounts& counts, Mode mode, std::uint32_t source_usage) {
    std::vector<PDiskId> blocked;
    for (const auto& [id, pdisk] : counts.pdisks) {
        // The 1 is the arriving VDisk. An expected count of 0 never passes, so such PDisks are
        // blocked.
        const bool within_limit = counts.used_with_donors(id) + 1 <= pdisk->expectedslotcount();
        // For a source usage of 4, a PDisk using 2 helps and one using 3 does not. The source
        // itself fails this test too.
        const bool helps = counts.used(id) + 2 <= source_usage;  // U(Q) + 1 <= U(P) - 1
        const bool left_active = mode == Mode::general && within_limit && helps;
        if (!left_active) {
            blocked.push_back(id);
        }
    }
    return blocked;
}

bool succeeded_at(const NSorvanBlobStorage::TConfigResponse& response, int index) {
    // The bounds are checked first because status(index) needs a valid index.
    return index >= 0 && index < response.status_size() && response.status(index).success();
}

std::optional<Reassignment> reassignment_at(const NSorvanBlobStorage::TConfigResponse& response, int index) {
    if (!succeeded_at(response, index) || response.status(index).reassigneditem_size() == 0) {
        return std::nullopt;
    }
    const auto& item = response.status(index).reassigneditem(0);
    return Reassignment{get_pdisk_id(item.from()), get_pdisk_id(item.to())};
}

// Improvement is tested before the limit, so a target that helps is accepted even when its donors
// take it past its expected count.
TargetVerdict judge_target(const LayoutCounts& counts, const Reassignment& move) {
    // U(T) + 1 <= U(F) - 1, kept in unsigned arithmetic.
    if (counts.used(move.to) + 2 <= counts.used(move.from)) {
        return TargetVerdict::improves;
    }
    // With 3 slots, 1 donor and 4 expected, 4 + 1 exceeds 4, so the limit is the verdict.
    if (counts.used_with_donors(move.to) + 1 > counts.expected(move.to)) {
        return TargetVerdict::over_slot_limit;
    }
    return TargetVerdict::no_improvement;
}

}  // namespace vantel::balance
