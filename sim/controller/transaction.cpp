/*
 * Changes the cluster state in place and pushes onto tx.undo a closure that reverses the change,
 * so later commands in the transaction read the new values directly. savepoint notes the lengths
 * of the journal and the effect queue, and rollback_to unwinds both to those lengths. Closures run
 * newest first, because the positions they hold are right only for the layout their own edit left
 * behind. commit has no edits left to apply: it runs the queued effects and drops the journal.
 */
#include "sim/controller/transaction.h"

#include <utility>

namespace sim::ctl {

RequestFlags flags_of(const NSorvanBlobStorage::TConfigRequest& request) {
    RequestFlags f;
    f.ignore_fail_model = request.ignoregroupfailmodelchecks();
    f.ignore_degraded = request.ignoredegradedgroupschecks();
    f.ignore_disintegrated = request.ignoredisintegratedgroupschecks();
    f.ignore_vslot_quota = request.ignorevslotquotacheck();
    f.settle_only_on_operational = request.settleonlyonoperationaldisks();
    f.allow_unusable = request.allowunusabledisks();
    return f;
}

// Two lengths are enough, as both vectors grow at the end. A savepoint loses its meaning once
// commit has emptied them.
Savepoint savepoint(const Tx& tx) { return {tx.undo.size(), tx.effects.size()}; }

void rollback_to(Tx& tx, Savepoint sp) {
    // Undoing can shift or drop records, so positions held by the index may go stale. With nothing
    // to undo the index is kept.
    if (tx.undo.size() > sp.undo) tx.index.reset();
    while (tx.undo.size() > sp.undo) {
        // The closure is moved out and popped before it runs, so the loop advances by exactly one
        // step.
        auto step = std::move(tx.undo.back());
        tx.undo.pop_back();
        step();
    }
    tx.effects.resize(sp.effects);
}

void commit(Tx& tx) {
    for (auto& effect : tx.effects) effect(tx.state);
    tx.effects.clear();
    tx.undo.clear();
}

// Counts journal entries, not differences: setting a drive to the status it already has still
// makes this true.
bool has_changes(const Tx& tx) { return !tx.undo.empty() || !tx.effects.empty(); }

namespace {

template <class Msg>
Msg& journal_edit(Tx& tx, google::protobuf::RepeatedPtrField<Msg>& field, int idx) {
    // The copy is taken before the caller gets the reference, so it holds the old value whatever
    // is written later.
    tx.undo.push_back([&field, idx, old = field.Get(idx)]() mutable { field.Mutable(idx)->Swap(&old); });
    return *field.Mutable(idx);
}

template <class Msg>
int journal_add(Tx& tx, google::protobuf::RepeatedPtrField<Msg>& field) {
    field.Add();
    // RemoveLast hits the right record because later additions have been undone by then. The index
    // is not updated here; that is left to the caller.
    tx.undo.push_back([&field] { field.RemoveLast(); });
    return field.size() - 1;
}

template <class Msg>
void journal_remove(Tx& tx, google::protobuf::RepeatedPtrField<Msg>& field, int idx) {
    Msg old;
    old.Swap(field.Mutable(idx));
    field.DeleteSubrange(idx, 1);
    // Undo appends the record and swaps it down to its old place. Removing B from [A, B, C] leaves
    // [A, C]; undo makes [A, C, B], then swaps positions 2 and 1 to restore [A, B, C].
    tx.undo.push_back([&field, idx, old = std::move(old)]() mutable {
        field.Add()->Swap(&old);
        for (int i = field.size() - 1; i > idx; --i) field.SwapElements(i, i - 1);
    });
    tx.index.reset();
}

}  // namespace

TPDisk& edit_pdisk(Tx& tx, int idx) { return journal_edit(tx, *tx.state.base.mutable_pdisk(), idx); }
TVSlot& edit_vslot(Tx& tx, int idx) { return journal_edit(tx, *tx.state.base.mutable_vslot(), idx); }
TGroup& edit_group(Tx& tx, int idx) { return journal_edit(tx, *tx.state.base.mutable_group(), idx); }
TDevice& edit_device(Tx& tx, int idx) { return journal_edit(tx, *tx.state.base.mutable_device(), idx); }

TPool& edit_pool(Tx& tx, size_t idx) {
    auto& pools = tx.state.pools;
    // Holds the container and position instead of a pool reference, so the pool is looked up
    // afresh when undone.
    tx.undo.push_back([&pools, idx, old = pools[idx]]() mutable { pools[idx].Swap(&old); });
    return pools[idx];
}

NSorvanBlobStorage::TUpdateSettings& edit_settings(Tx& tx) {
    auto& settings = tx.state.settings;
    tx.undo.push_back([&settings, old = settings]() mutable { settings.Swap(&old); });
    return settings;
}

void set_drive_status(Tx& tx, int idx, std::optional<NSorvanBlobStorage::EDriveStatus> status,
                      std::optional<NSorvanBlobStorage::EDecommitStatus> decommit) {
    auto& pdisk = *tx.state.base.mutable_pdisk(idx);
    tx.undo.push_back([&pdisk, s = pdisk.drivestatus(), d = pdisk.decommitstatus(),
                       ts = pdisk.drivestatuschangetimestamp()] {
        pdisk.set_drivestatus(s);
        pdisk.set_decommitstatus(d);
        pdisk.set_drivestatuschangetimestamp(ts);
    });
    // The timestamp moves only on a real change of status; repeating the current one keeps the old
    // time. With tx.now at 1500 the stored value is 1500000.
    if (status && *status != pdisk.drivestatus()) {
        pdisk.set_drivestatus(*status);
        pdisk.set_drivestatuschangetimestamp(tx.now * 1000);   // microseconds
    }
    if (decommit) pdisk.set_decommitstatus(*decommit);
}

int add_pdisk(Tx& tx) { return journal_add(tx, *tx.state.base.mutable_pdisk()); }
int add_vslot(Tx& tx) { return journal_add(tx, *tx.state.base.mutable_vslot()); }
int add_group(Tx& tx) { return journal_add(tx, *tx.state.base.mutable_group()); }
int add_device(Tx& tx) { return journal_add(tx, *tx.state.base.mutable_device()); }

size_t add_pool(Tx& tx) {
    auto& pools = tx.state.pools;
    pools.emplace_back();
    tx.undo.push_back([&pools] { pools.pop_back(); });
    return pools.size() - 1;
}

void remove_pdisk(Tx& tx, int idx) { journal_remove(tx, *tx.state.base.mutable_pdisk(), idx); }
void remove_group(Tx& tx, int idx) { journal_remove(tx, *tx.state.base.mutable_group(), idx); }

namespace {

// Sets or (with nullopt) erases one entry of a bookkeeping map, journaled.
template <class Map>
void set_entry(Tx& tx, Map& map, const typename Map::key_type& key,
               std::optional<typename Map::mapped_type> value) {
    // An empty optional means the key was absent, so undo erases it rather than leaving a default
    // entry behind.
    std::optional<typename Map::mapped_type> old;
    if (auto it = map.find(key); it != map.end()) old = it->second;
    tx.undo.push_back([&map, key, old] {
        if (old)
            map[key] = *old;
        else
            map.erase(key);
    });
    if (value)
        map[key] = std::move(*value);
    else
        map.erase(key);
}

}  // namespace

void set_group_step(Tx& tx, uint32_t group_id, std::optional<GroupStep> step) {
    set_entry(tx, tx.state.group_steps, group_id, std::move(step));
}

void set_blob_depot(Tx& tx, uint32_t group_id, std::optional<NSorvanBlobStorage::TDecommitGroups> owner) {
    set_entry(tx, tx.state.blob_depots, group_id, std::move(owner));
}

void set_serial_management_stage(Tx& tx, uint32_t stage) {
    auto& value = tx.state.serial_management_stage;
    tx.undo.push_back([&value, old = value] { value = old; });
    value = stage;
}

void note_generation_raise(Tx& tx, uint32_t group_id, uint32_t before) {
    // The first note wins. If a group goes from 1 to 2 and is noted again with 2, the map still
    // says 1.
    if (tx.generation_before.count(group_id)) return;
    tx.generation_before[group_id] = before;
    tx.undo.push_back([&tx, group_id] { tx.generation_before.erase(group_id); });
}

// An effect queued after a savepoint is discarded by rollback_to without having run.
void on_commit(Tx& tx, std::function<void(ClusterState&)> effect) {
    tx.effects.push_back(std::move(effect));
}

}  // namespace sim::ctl
