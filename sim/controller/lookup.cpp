/*
 * Answers lookups by id from tables held in tx.index. Each table is built from the whole
 * configuration the first time it is asked for, and the index_* functions then update it after a
 * record changes. When a table has not been built they do nothing, since the later build reads the
 * changed record anyway. The records must therefore be filled in before an index_* function is
 * called.
 */
#include "sim/controller/lookup.h"

#include <algorithm>

#include "sim/controller/settings.h"

namespace sim::ctl {

namespace {

// Enters one slot record and its donors. Donors count as used on their own PDisks but get no
// by_key entry, as they have no record of their own. A dynamic slot on PDisk A with one donor on
// PDisk B adds 1 to both.
void count_slot(SlotIndex& index, const TVSlot& slot, int idx) {
    const VSlotKey key = key_of(slot.vslotid());
    index.by_key[key] = idx;
    PDiskSlots& here = index.on_pdisk[key.pdisk_key()];
    here.slots.push_back(idx);
    if (is_dynamic_group(slot.groupid())) ++here.used;
    here.max_vslot_id = std::max(here.max_vslot_id, key.vslot);
    for (const auto& donor : slot.donors()) {
        const VSlotKey d = key_of(donor.vslotid());
        index.donor_owner[d] = idx;
        PDiskSlots& there = index.on_pdisk[d.pdisk_key()];
        ++there.used;
        there.max_vslot_id = std::max(there.max_vslot_id, d.vslot);
    }
}

}  // namespace

// The table is filled in a local and moved in when complete. The returned reference points into
// tx.index, so it must not be kept across a reset.
const PDiskIndex& pdisk_index(Tx& tx) {
    if (!tx.index.pdisks) {
        PDiskIndex index;
        const auto& pdisks = tx.state.base.pdisk();
        for (int i = 0; i < pdisks.size(); ++i) {
            const auto& p = pdisks[i];
            index.by_key[key_of(p)] = i;
            // emplace keeps the first PDisk when two on a node share a path; PDisks without a path
            // are left out.
            if (!p.path().empty()) index.by_path.emplace(std::make_pair(p.nodeid(), p.path()), i);
            index.by_box[p.boxid()].push_back(i);
            auto& max_id = index.max_pdisk_id[p.nodeid()];
            max_id = std::max(max_id, p.pdiskid());
        }
        tx.index.pdisks = std::move(index);
    }
    return *tx.index.pdisks;
}

const SlotIndex& slot_index(Tx& tx) {
    if (!tx.index.slots) {
        SlotIndex index;
        const auto& slots = tx.state.base.vslot();
        index.by_key.reserve(slots.size());
        index.on_pdisk.reserve(tx.state.base.pdisk_size());
        for (int i = 0; i < slots.size(); ++i) count_slot(index, slots[i], i);
        tx.index.slots = std::move(index);
    }
    return *tx.index.slots;
}

const GroupIndex& group_index(Tx& tx) {
    if (!tx.index.groups) {
        GroupIndex index;
        const auto& groups = tx.state.base.group();
        for (int i = 0; i < groups.size(); ++i) {
            index.by_id[groups[i].groupid()] = i;
            // Static ids must not raise the maximum, because next_group_id counts on from it.
            if (is_dynamic_group(groups[i].groupid()))
                index.max_dynamic_id = std::max(index.max_dynamic_id, groups[i].groupid());
        }
        tx.index.groups = std::move(index);
    }
    return *tx.index.groups;
}

const NodeIndex& node_index(Tx& tx) {
    if (!tx.index.nodes) {
        NodeIndex index;
        const auto& nodes = tx.state.base.node();
        for (int i = 0; i < nodes.size(); ++i) {
            index.by_id[nodes[i].nodeid()] = i;
            // Several nodes may run on one host, so a name maps to a list of ids.
            index.by_fqdn[nodes[i].hostkey().fqdn()].push_back(nodes[i].nodeid());
        }
        tx.index.nodes = std::move(index);
    }
    return *tx.index.nodes;
}

namespace {
template <class Map, class Key>
int position(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? -1 : it->second;
}
}  // namespace

int find_pdisk(Tx& tx, const PDiskKey& key) { return position(pdisk_index(tx).by_key, key); }
int find_vslot(Tx& tx, const VSlotKey& key) { return position(slot_index(tx).by_key, key); }
int find_group(Tx& tx, uint32_t group_id) { return position(group_index(tx).by_id, group_id); }
int find_node(Tx& tx, uint32_t node_id) { return position(node_index(tx).by_id, node_id); }

// A PDisk with no entry in the table has only its static slots.
uint32_t used_slots(Tx& tx, const TPDisk& pdisk) {
    const auto& on_pdisk = slot_index(tx).on_pdisk;
    auto it = on_pdisk.find(key_of(pdisk));
    return pdisk.numstaticslots() + (it == on_pdisk.end() ? 0 : it->second.used);
}

uint32_t slot_limit(Tx& tx, const TPDisk& pdisk) {
    if (pdisk.expectedslotcount()) return pdisk.expectedslotcount();
    return effective_settings(tx.state.settings, tx.options).defaultmaxslots(0);
}

// Ids start at 1000 and go on from the highest one: a maximum of 1001 gives 1002, a maximum of 5
// gives 1000. Gaps are not filled.
uint32_t next_vslot_id(Tx& tx, const PDiskKey& pdisk) {
    const auto& on_pdisk = slot_index(tx).on_pdisk;
    auto it = on_pdisk.find(pdisk);
    return it == on_pdisk.end() ? 1000 : std::max<uint32_t>(it->second.max_vslot_id + 1, 1000);
}

// The first dynamic group gets 0x80000000, the lowest id that is_dynamic_group accepts.
uint32_t next_group_id(Tx& tx) {
    const uint32_t max_id = group_index(tx).max_dynamic_id;
    return max_id ? max_id + 1 : 0x80000000u;
}

// An id without a slot record yields -1 in its place, so positions still line up with the VSlotId
// list.
std::vector<int> group_slots(Tx& tx, const TGroup& group) {
    std::vector<int> out;
    out.reserve(group.vslotid_size());
    for (const auto& id : group.vslotid()) out.push_back(find_vslot(tx, key_of(id)));
    return out;
}

void index_slot_added(Tx& tx, int idx) {
    if (tx.index.slots) count_slot(*tx.index.slots, tx.state.base.vslot(idx), idx);
}

// Call this once the record at idx holds its new slot id; `from` is the old one. For a dynamic
// slot going from a PDisk with 5 used to one with 2, the counts become 4 and 3, or 5 and 3 when
// the old slot stays as a donor.
void index_slot_moved(Tx& tx, int idx, const VSlotKey& from, bool from_became_donor) {
    if (!tx.index.slots) return;
    auto& index = *tx.index.slots;
    const TVSlot& slot = tx.state.base.vslot(idx);
    const VSlotKey to = key_of(slot.vslotid());
    // Erasing comes before inserting so that the new entry survives even if both ids are the same.
    // The slot list below follows the same order for a move within one PDisk.
    index.by_key.erase(from);
    index.by_key[to] = idx;
    PDiskSlots& old_home = index.on_pdisk[from.pdisk_key()];
    old_home.slots.erase(std::remove(old_home.slots.begin(), old_home.slots.end(), idx), old_home.slots.end());
    // This lookup may insert and rehash, but references to unordered_map elements stay valid, so
    // old_home can still be used.
    PDiskSlots& new_home = index.on_pdisk[to.pdisk_key()];
    new_home.slots.push_back(idx);
    const bool dynamic = is_dynamic_group(slot.groupid());
    if (dynamic) ++new_home.used;
    new_home.max_vslot_id = std::max(new_home.max_vslot_id, to.vslot);
    if (from_became_donor) {
        index.donor_owner[from] = idx;
        // A static slot was not counted in `used`, but a donor is, so the count goes up. A dynamic
        // one was already counted and keeps its place.
        if (!dynamic) ++old_home.used;
    } else if (dynamic) {
        --old_home.used;
    }
    // Donors carried over to the new slot keep their places on their PDisks.
    for (const auto& donor : slot.donors()) index.donor_owner[key_of(donor.vslotid())] = idx;
}

// The donor must have been counted before, as `used` is unsigned and would wrap below 0.
// max_vslot_id stays, so the dropped id is not handed out again while this table lives.
void index_donor_dropped(Tx& tx, const VSlotKey& donor) {
    if (!tx.index.slots) return;
    tx.index.slots->donor_owner.erase(donor);
    --tx.index.slots->on_pdisk[donor.pdisk_key()].used;
}

void index_pdisk_added(Tx& tx, int idx) {
    if (!tx.index.pdisks) return;
    const auto& p = tx.state.base.pdisk(idx);
    tx.index.pdisks->by_key[key_of(p)] = idx;
    if (!p.path().empty()) tx.index.pdisks->by_path.emplace(std::make_pair(p.nodeid(), p.path()), idx);
    tx.index.pdisks->by_box[p.boxid()].push_back(idx);
    auto& max_id = tx.index.pdisks->max_pdisk_id[p.nodeid()];
    max_id = std::max(max_id, p.pdiskid());
}

// The group record must already carry its id. Updating the maximum here is what gives the next
// group a new id.
void index_group_added(Tx& tx, int idx) {
    if (!tx.index.groups) return;
    const auto& g = tx.state.base.group(idx);
    tx.index.groups->by_id[g.groupid()] = idx;
    if (is_dynamic_group(g.groupid()))
        tx.index.groups->max_dynamic_id = std::max(tx.index.groups->max_dynamic_id, g.groupid());
}

}  // namespace sim::ctl
