#pragma once

// The controller requests of cluster balance and how it judges the
// controller's answers. The controller picks the target PDisk; the command
// only decides whether that choice helps, and can narrow the choice by
// marking PDisks INACTIVE inside the same transaction.

#include <map>
#include <optional>
#include <vector>

#include "lib/balance/layout_counts.h"
#include "lib/common/ids.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel::balance {

enum class Mode {
    overpopulated,  // move only VDisks off PDisks above their expected slot count
    general,        // move VDisks from the fullest PDisks to emptier ones
};

// A request together with the position of its ReassignGroupDisk command,
// whose status tells the outcome of the move.
struct MoveRequest {
    NSorvanBlobStorage::TConfigRequest request;
    int reassign_index = 0;
};

// Rolled back; one ReassignGroupDisk for the slot's VDisk, no target.
MoveRequest trial_move(const TVSlot& vslot);

// PDisk -> DriveStatus as one read of the configuration tells.
using DriveStatuses = std::map<PDiskId, NSorvanBlobStorage::EDriveStatus>;

DriveStatuses drive_statuses(const NSorvanBlobStorage::TBaseConfig& base);

// The PDisks of `blocked` whose status in `fresh` is still the one of the
// pass's snapshot. A PDisk whose status changed since (someone is working
// on it) or that is gone is left out: it is neither blocked nor restored.
std::vector<PDiskId> unchanged_pdisks(const std::vector<PDiskId>& blocked, const LayoutCounts& counts,
                                      const DriveStatuses& fresh);

// Rolled back; the blocked PDisks marked INACTIVE, the ReassignGroupDisk,
// then each blocked PDisk set back to its status in `restore`.
MoveRequest steered_move(const TVSlot& vslot, const std::vector<PDiskId>& blocked, const DriveStatuses& restore);

// The PDisks a steered move blocks, in configuration order: every PDisk in
// overpopulated mode; in general mode those that would pass their expected
// slot count (donors counted) or not end below `source_usage` - 1.
std::vector<PDiskId> pdisks_to_block(const LayoutCounts& counts, Mode mode, std::uint32_t source_usage);

struct Reassignment {
    PDiskId from;
    PDiskId to;
};

// The status at `index` exists and is successful.
bool succeeded_at(const NSorvanBlobStorage::TConfigResponse& response, int index);

// From and To of the first reassigned item of the status at `index`, when
// that status is successful.
std::optional<Reassignment> reassignment_at(const NSorvanBlobStorage::TConfigResponse& response, int index);

enum class TargetVerdict {
    improves,          // the target ends at least one slot below the source
    over_slot_limit,   // the target would pass its expected count, donors counted
    no_improvement,
};

TargetVerdict judge_target(const LayoutCounts& counts, const Reassignment& move);

}  // namespace vantel::balance
