// One controller transaction: every change to the cluster state goes through
// the edit functions below, which journal the old value so that a failed
// command, a refused request or a rollback undoes exactly what was changed.
// Nothing is copied up front, so read-only requests cost no copy at all.
// Node runtime is never touched during evaluation: effects on it are queued
// and applied only when the transaction commits.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/cluster_state.h"
#include "sim/controller/controller.h"
#include "sim/controller/index.h"

namespace sim::ctl {

using FailReason = NSorvanBlobStorage::TConfigResponse::TStatus::EFailReason;
using TStatus = NSorvanBlobStorage::TConfigResponse::TStatus;
using TPDisk = NSorvanBlobStorage::TBaseConfig::TPDisk;
using TVSlot = NSorvanBlobStorage::TBaseConfig::TVSlot;
using TGroup = NSorvanBlobStorage::TBaseConfig::TGroup;
using TNode = NSorvanBlobStorage::TBaseConfig::TNode;
using TDevice = NSorvanBlobStorage::TBaseConfig::TDevice;
using TPool = NSorvanBlobStorage::TDefineStoragePool;

// A command refused by the controller.
struct CommandError : std::runtime_error {
    FailReason reason;
    CommandError(FailReason r, const std::string& text) : std::runtime_error(text), reason(r) {}
};

[[noreturn]] inline void fail(FailReason reason, const std::string& text) {
    throw CommandError(reason, text);
}

// Check-relaxing flags of the request.
struct RequestFlags {
    bool ignore_fail_model = false;
    bool ignore_degraded = false;
    bool ignore_disintegrated = false;
    bool ignore_vslot_quota = false;
    bool settle_only_on_operational = false;
    bool allow_unusable = false;
};

RequestFlags flags_of(const NSorvanBlobStorage::TConfigRequest& request);

struct Tx {
    Tx(ClusterState& s, const ControllerOptions& o, TimeMs t, RequestFlags f = {})
        : state(s), options(o), now(t), flags(f) {}
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    ClusterState& state;
    const ControllerOptions& options;
    TimeMs now;
    RequestFlags flags;

    std::vector<std::function<void()>> undo;
    std::vector<std::function<void(ClusterState&)>> effects;
    // Groups whose statuses must be recomputed after the current command.
    std::set<uint32_t> touched_groups;
    // Generation of each group this transaction has raised, before the raise:
    // a group changes generation once per transaction, however many of its
    // VDisks the transaction moves.
    std::map<uint32_t, uint32_t> generation_before;

    Indexes index;
};

struct Savepoint {
    size_t undo = 0;
    size_t effects = 0;
};

Savepoint savepoint(const Tx& tx);
// Undoes everything after the savepoint (indexes are rebuilt on next use).
void rollback_to(Tx& tx, Savepoint sp);
// Applies the queued runtime effects; the journal is dropped.
void commit(Tx& tx);
bool has_changes(const Tx& tx);

// Journaled edits of configuration records.
TPDisk& edit_pdisk(Tx& tx, int idx);
TVSlot& edit_vslot(Tx& tx, int idx);
TGroup& edit_group(Tx& tx, int idx);
TDevice& edit_device(Tx& tx, int idx);
TPool& edit_pool(Tx& tx, size_t idx);
NSorvanBlobStorage::TUpdateSettings& edit_settings(Tx& tx);
// Cheap drive-status edit: journals two enum values instead of the record.
void set_drive_status(Tx& tx, int pdisk_idx, std::optional<NSorvanBlobStorage::EDriveStatus> status,
                      std::optional<NSorvanBlobStorage::EDecommitStatus> decommit);

// Journaled additions; each returns the new record's position.
int add_pdisk(Tx& tx);
int add_vslot(Tx& tx);
int add_group(Tx& tx);
int add_device(Tx& tx);
size_t add_pool(Tx& tx);

// Journaled removals (positions of later records shift; indexes are reset).
void remove_pdisk(Tx& tx, int idx);
void remove_group(Tx& tx, int idx);

void set_group_step(Tx& tx, uint32_t group_id, std::optional<GroupStep> step);
void set_blob_depot(Tx& tx, uint32_t group_id, std::optional<NSorvanBlobStorage::TDecommitGroups> owner);
void set_serial_management_stage(Tx& tx, uint32_t stage);
// Remembers the generation a group had before this transaction raised it.
void note_generation_raise(Tx& tx, uint32_t group_id, uint32_t before);

// Queues a change of node runtime for commit time.
void on_commit(Tx& tx, std::function<void(ClusterState&)> effect);

}  // namespace sim::ctl
