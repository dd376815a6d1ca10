// DefineStoragePool: creates a pool or changes one, growing it by new groups.
#include <algorithm>

#include "sim/controller/commands.h"
#include "sim/controller/group_status.h"
#include "sim/controller/layout.h"
#include "sim/controller/lookup.h"
#include "sim/controller/placement.h"
#include "sim/controller/slot_lifecycle.h"

namespace sim::ctl {

namespace {

std::string pool_text(uint64_t box, uint64_t pool) {
    return "BoxId# " + std::to_string(box) + " StoragePoolId# " + std::to_string(pool);
}

// A box counts as existing when a PDisk or a pool refers to it.
bool box_exists(Tx& tx, uint64_t box) {
    if (pdisk_index(tx).by_box.count(box)) return true;
    return std::any_of(tx.state.pools.begin(), tx.state.pools.end(),
                       [&](const TPool& p) { return p.boxid() == box; });
}

// Names need to be unique only within a box. The pool's own record is skipped by its id, so the id
// must be set before this call, and a pool may be redefined under its present name.
void check_name_unique(Tx& tx, const TPool& pool) {
    for (const auto& other : tx.state.pools) {
        if (other.boxid() == pool.boxid() && other.storagepoolid() != pool.storagepoolid() &&
            other.name() == pool.name())
            fail(TStatus::kGeneric, "Storage pool name is not unique Name# " + pool.name() + " " +
                                        pool_text(pool.boxid(), pool.storagepoolid()));
    }
}

// Chooses the PDisks first, then adds the group record, then one slot per PDisk. A failed
// allocation thus ends before any record of this group is added.
uint32_t create_group(Tx& tx, const TPool& pool) {
    const auto shape = shape_of(pool);
    // The code below relies on fail not returning, as it reads *shape straight away.
    if (!shape) fail(TStatus::kGeneric, "Unknown erasure species ErasureSpecies# " + pool.erasurespecies());
    const std::vector<int> pdisks = allocate_group(tx, pool, *shape);
    if (pdisks.empty()) {
        const auto n = [](uint32_t v) { return std::to_string(v); };
        fail(TStatus::kGeneric, "Failed to create group " + pool_text(pool.boxid(), pool.storagepoolid()) +
                                    ": a group needs " + n(shape->realms) + " fail realm(s) of " + n(shape->domains) +
                                    " fail domain(s) with " + n(shape->vdisks) +
                                    " PDisk(s) each that can take a slot; the pool has " +
                                    n(count_usable_pdisks(tx, pool)) + " such PDisk(s) " + kNoGroupOptions);
    }
    // The id is taken from the highest existing one, so it has to be read before the new group is
    // entered in the index.
    const uint32_t group_id = next_group_id(tx);
    const int group_idx = add_group(tx);
    {
        TGroup& group = *tx.state.base.mutable_group(group_idx);
        group.set_groupid(group_id);
        group.set_groupgeneration(1);
        group.set_erasurespecies(pool.erasurespecies());
        group.set_boxid(pool.boxid());
        group.set_storagepoolid(pool.storagepoolid());
    }
    // The index reads the group id from the record, so this comes after the fields are set.
    // Without it the next group in the same command could get the same id.
    index_group_added(tx, group_idx);
    const uint32_t per_realm = shape->domains * shape->vdisks;
    for (size_t i = 0; i < pdisks.size(); ++i) {
        const uint32_t n = uint32_t(i);
        // allocate_group orders PDisks by realm, domain and VDisk, so the indices follow from the
        // position. With 3 domains of 2 VDisks per_realm is 6, and position 9 becomes realm 1,
        // domain 1, VDisk 1. The generation 1 matches the one set on the group.
        const int slot = create_slot(tx, tx.state.base.pdisk(pdisks[i]), group_id, 1, n / per_realm,
                                     (n / shape->vdisks) % shape->domains, n % shape->vdisks, pool.vdiskkind(),
                                     false);
        *tx.state.base.mutable_group(group_idx)->add_vslotid() = tx.state.base.vslot(slot).vslotid();
    }
    touch_group(tx, group_id);
    return group_id;
}

}  // namespace

// Creates the pool or replaces its record, then adds groups until NumGroups is reached. The checks
// on the command come before the pool record is written.
void run_define_storage_pool(Tx& tx, const TPool& cmd, TStatus& status) {
    if (!box_exists(tx, cmd.boxid())) fail(TStatus::kGeneric, "Box not found BoxId# " + std::to_string(cmd.boxid()));
    // Id 0 asks for a new pool. An id that is not found in the box also leads to creation, under
    // that id.
    int idx = cmd.storagepoolid() ? find_pool(tx.state, cmd.boxid(), cmd.storagepoolid()) : -1;
    uint32_t groups_before = 0;
    if (idx < 0) {
        if (cmd.name().empty()) fail(TStatus::kGeneric, "Storage pool name must be set");
        uint64_t pool_id = cmd.storagepoolid();
        // The new id is one above the highest in this box: pools 1 and 4 give 5, and an empty box
        // gives 1. Pools in different boxes may share an id.
        if (!pool_id) {
            for (const auto& p : tx.state.pools)
                if (p.boxid() == cmd.boxid()) pool_id = std::max(pool_id, p.storagepoolid());
            ++pool_id;
        }
        TPool pool = cmd;
        pool.set_storagepoolid(pool_id);
        // A new pool starts at generation 1 whatever the command says.
        pool.set_itemconfiggeneration(1);
        check_name_unique(tx, pool);
        idx = int(add_pool(tx));
        tx.state.pools[idx] = std::move(pool);
    } else {
        const TPool& existing = tx.state.pools[idx];
        // The caller must name the generation it last saw. This stops a command based on an old
        // copy from overwriting a newer change.
        if (cmd.itemconfiggeneration() != existing.itemconfiggeneration())
            fail(TStatus::kItemConfigGenerationMismatch,
                 "ItemConfigGeneration mismatch " + pool_text(cmd.boxid(), cmd.storagepoolid()) +
                     " ItemConfigGenerationProvided# " + std::to_string(cmd.itemconfiggeneration()) +
                     " ItemConfigGenerationExpected# " + std::to_string(existing.itemconfiggeneration()));
        // An equal number is allowed and adds no groups, which lets a command change other fields
        // alone.
        if (cmd.numgroups() < existing.numgroups())
            fail(TStatus::kGeneric, "Decreasing NumGroups is not supported " +
                                        pool_text(cmd.boxid(), cmd.storagepoolid()));
        if (cmd.erasurespecies() != existing.erasurespecies())
            fail(TStatus::kGeneric, "ErasureSpecies of a storage pool cannot change " +
                                        pool_text(cmd.boxid(), cmd.storagepoolid()));
        check_name_unique(tx, cmd);
        // Both values are read before the assignment below, because `existing` refers to the
        // record that is about to be overwritten.
        groups_before = existing.numgroups();
        const uint64_t generation = existing.itemconfiggeneration() + 1;
        TPool& pool = edit_pool(tx, size_t(idx));
        // The whole record is replaced, so a field left out of the command does not keep its old
        // value.
        pool = cmd;
        pool.set_itemconfiggeneration(generation);
    }
    const TPool& pool = tx.state.pools[idx];
    // Only the missing groups are made: going from 2 to 5 creates three, and their ids are
    // reported in order of creation. They use the new geometry and filters, while groups made
    // earlier are not moved here.
    for (uint32_t i = groups_before; i < pool.numgroups(); ++i) status.add_groupid(create_group(tx, pool));
    // This tells the caller which id was picked when the command gave 0.
    status.set_assignedstoragepoolid(pool.storagepoolid());
}

}  // namespace sim::ctl
