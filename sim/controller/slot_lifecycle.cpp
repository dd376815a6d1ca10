/*
 * Takes VSlots from creation to READY by means of two deadlines kept in the node's runtime record,
 * while the slot record holds only the resulting status. create_slot fills in a record and passes
 * it to start_slot_life, which works out the deadlines and queues the runtime entry for commit.
 * Later, advance_slots compares the deadlines with tx.now, clears those reached and updates the
 * slots. It changes the runtime entries directly, not through on_commit.
 */
#include "sim/controller/slot_lifecycle.h"

#include <algorithm>
#include <vector>

#include "sim/controller/group_status.h"
#include "sim/controller/lookup.h"

namespace sim::ctl {

// An existing record keeps its start time; only one made here gets the simulation's start.
NodeRuntime& node_runtime(ClusterState& state, uint32_t node_id) {
    auto [it, made] = state.nodes.try_emplace(node_id);
    if (made) it->second.start_time = state.sim_start;
    return it->second;
}

// Uses find, so that forgetting a VDisk doesn't create a record for an unknown node.
void forget_vdisk(ClusterState& state, const VSlotKey& key) {
    if (auto node = state.nodes.find(key.node); node != state.nodes.end())
        node->second.vdisks.erase({key.pdisk, key.vslot});
}

// A missing deadline counts as passed, and so does one equal to now. With deadlines 250 and 1000,
// 249 gives INIT_PENDING, 250 gives REPLICATING and 1000 gives READY.
std::string status_at(const VDiskRuntime& runtime, TimeMs now) {
    if (runtime.initialized_at && now < *runtime.initialized_at) return "INIT_PENDING";
    if (runtime.replicated_at && now < *runtime.replicated_at) return "REPLICATING";
    return "READY";
}

void start_slot_life(Tx& tx, TVSlot& slot, bool replicate) {
    VDiskRuntime runtime;
    const TimeMs total = tx.options.replication_ms;
    runtime.initialized_at = tx.now + total / 4;
    // Without replication both deadlines coincide, so the slot goes from INIT_PENDING straight to
    // READY.
    runtime.replicated_at = replicate ? tx.now + total : *runtime.initialized_at;
    const std::string status = status_at(runtime, tx.now);
    slot.set_status(status);
    slot.set_ready(status == "READY");
    const VSlotKey key = key_of(slot.vslotid());
    // With a replication time of 0 the slot is READY at once. It then needs no runtime entry, and
    // an old one is dropped instead.
    const bool done = status == "READY";
    on_commit(tx, [key, runtime, done](ClusterState& state) {
        if (done)
            forget_vdisk(state, key);
        else
            node_runtime(state, key.node).vdisks[{key.pdisk, key.vslot}] = runtime;
    });
}

int create_slot(Tx& tx, const TPDisk& pdisk, uint32_t group_id, uint32_t generation, uint32_t realm,
                uint32_t domain, uint32_t vdisk, const std::string& vdisk_kind, bool replicate) {
    const PDiskKey where = key_of(pdisk);
    const uint32_t vslot_id = next_vslot_id(tx, where);
    const uint64_t available = pdisk.pdiskmetrics().availablesize();
    // The floor of 1 keeps the division below from dividing by zero. With 1 << 39 bytes available
    // and a limit of 8, the VDisk is given 1 << 36.
    const uint32_t limit = std::max(1u, slot_limit(tx, pdisk));
    const int idx = add_vslot(tx);
    TVSlot& slot = *tx.state.base.mutable_vslot(idx);
    // The ids come first because the metrics, start_slot_life and the index all read them from the
    // record.
    fill_vslot_id(*slot.mutable_vslotid(), {where.node, where.pdisk, vslot_id});
    slot.set_groupid(group_id);
    slot.set_groupgeneration(generation);
    slot.set_vdiskkind(vdisk_kind);
    slot.set_failrealmidx(realm);
    slot.set_faildomainidx(domain);
    slot.set_vdiskidx(vdisk);
    auto& metrics = *slot.mutable_vdiskmetrics();
    *metrics.mutable_vdiskid() = vdisk_id_of(slot);
    *metrics.mutable_vslotid() = slot.vslotid();
    metrics.set_allocatedsize(0);
    metrics.set_availablesize(available / limit);
    start_slot_life(tx, slot, replicate);
    index_slot_added(tx, idx);
    return idx;
}

bool advance_slots(Tx& tx) {
    struct Due {
        VSlotKey key;
        std::string status;
    };
    // Collected first, since the second loop can erase entries from the maps that this one walks.
    std::vector<Due> due;
    for (const auto& [node_id, node] : tx.state.nodes) {
        for (const auto& [slot_key, runtime] : node.vdisks) {
            const bool pending = (runtime.initialized_at && tx.now >= *runtime.initialized_at) ||
                                 (runtime.replicated_at && tx.now >= *runtime.replicated_at);
            if (pending) due.push_back({{node_id, slot_key.first, slot_key.second}, status_at(runtime, tx.now)});
        }
    }
    if (due.empty()) return false;
    for (const Due& d : due) {
        auto& vdisks = node_runtime(tx.state, d.key.node).vdisks;
        auto& runtime = vdisks[{d.key.pdisk, d.key.vslot}];
        if (runtime.initialized_at && tx.now >= *runtime.initialized_at) runtime.initialized_at.reset();
        if (runtime.replicated_at && tx.now >= *runtime.replicated_at) runtime.replicated_at.reset();
        // An entry may also hold overrides such as vdisk_state; it goes only when nothing is left
        // in it.
        if (!runtime.initialized_at && !runtime.replicated_at && !runtime.vdisk_state && !runtime.replicated &&
            !runtime.group_generation)
            vdisks.erase({d.key.pdisk, d.key.vslot});

        const int idx = find_vslot(tx, d.key);
        if (idx < 0) continue;   // a donor or a slot that is gone
        TVSlot& slot = edit_vslot(tx, idx);
        slot.set_status(d.status);
        slot.set_ready(d.status == "READY");
        if (d.status == "READY" && slot.donors_size()) {
            // A replicated VDisk no longer needs its donors.
            for (const auto& donor : slot.donors()) {
                const VSlotKey donor_key = key_of(donor.vslotid());
                forget_vdisk(tx.state, donor_key);
                // Runs before clear_donors, which would destroy the list being walked.
                index_donor_dropped(tx, donor_key);
            }
            slot.clear_donors();
        }
        touch_group(tx, slot.groupid());
    }
    return true;
}

}  // namespace sim::ctl
