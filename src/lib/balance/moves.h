#pragma once

// The controller requests of cluster balance and how it judges the
// controller's answers. The controller picks the target PDisk; the command
// only decides whether that choice helps, and can narrow the choice by
// marking PDisks INACTIVE inside the same transaction.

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

// Rolled back; the blocked PDisks marked INACTIVE, the ReassignGroupDisk,
// then each blocked PDisk set back to its current drive status.
MoveRequest steered_move(const TVSlot& vslot, const LayoutCounts& counts, const std::vector<PDiskId>& blocked);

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
