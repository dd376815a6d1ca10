// Small hand-built clusters for the controller's tests.
#pragma once

#include <string>
#include <vector>

#include "sim/controller/controller.h"
#include "sim/controller/keys.h"

namespace sim::ctl::testing {

using NSorvanBlobStorage::TBaseConfig;
using NSorvanBlobStorage::TConfigRequest;
using NSorvanBlobStorage::TConfigResponse;
using NSorvanBlobStorage::TDefineStoragePool;
using Status = TConfigResponse::TStatus;

// add_group numbers groups upwards from here: 0x80000000, then 0x80000001.
inline constexpr uint32_t kFirstGroup = 0x80000000u;

// Tests build the state by writing records directly, without commands or their checks, and then
// exercise the controller through run and advance.
struct Fixture {
    ClusterState state;
    ControllerOptions options;
    // The clock stands still between calls of advance, so results don't depend on real time.
    TimeMs now = 1'000'000;

    // A node lives in two places: its record in base, and its runtime in state.nodes, where VDisk
    // deadlines are kept. Both are filled in here.
    void add_node(uint32_t id, const std::string& dc, const std::string& rack) {
        auto& node = *state.base.add_node();
        node.set_nodeid(id);
        node.mutable_hostkey()->set_fqdn("node-" + std::to_string(id) + ".test");
        node.mutable_hostkey()->set_icport(19001);
        node.mutable_location()->set_datacenter(dc);
        node.mutable_location()->set_rack(rack);
        state.nodes[id].start_time = 1;
    }

    // Returns the record so that a test can go on to set fields such as expectedserial. Half of
    // the total size is reported as available. Neither the node nor the id is checked, so the
    // caller keeps the pair unique.
    TBaseConfig::TPDisk& add_pdisk(uint32_t node, uint32_t id, uint32_t slots = 8,
                                   NSorvanBlobStorage::EPDiskType type = NSorvanBlobStorage::SSD) {
        auto& p = *state.base.add_pdisk();
        p.set_nodeid(node);
        p.set_pdiskid(id);
        p.set_path("/dev/disk" + std::to_string(id));
        p.set_type(type);
        p.set_boxid(1);
        p.set_drivestatus(NSorvanBlobStorage::ACTIVE);
        p.set_expectedslotcount(slots);
        p.mutable_pdiskmetrics()->set_totalsize(1ull << 40);
        p.mutable_pdiskmetrics()->set_availablesize(1ull << 39);
        return p;
    }

    // One node with one SSD PDisk (id 1000) per rack: n racks in one data
    // centre; node k sits in rack k - 1.
    void add_racks(uint32_t n, const std::string& dc = "dc1", uint32_t first_node = 1, uint32_t slots = 8) {
        // first_node lets a test add a second data centre: add_racks(3, "dc2", 4) makes nodes 4 to
        // 6 in dc2-rack3 to dc2-rack5.
        for (uint32_t i = 0; i < n; ++i) {
            add_node(first_node + i, dc, dc + "-rack" + std::to_string(first_node + i - 1));
            add_pdisk(first_node + i, 1000, slots);
        }
    }

    // Give a second pool its own id: add_group finds the pool to count for by box and pool id, so
    // a shared id would raise numgroups on both. The filter asks for SSD, the type add_pdisk uses
    // by default.
    TDefineStoragePool& add_pool(const std::string& name, const std::string& species, uint64_t id = 1) {
        auto& pool = state.pools.emplace_back();
        pool.set_boxid(1);
        pool.set_storagepoolid(id);
        pool.set_name(name);
        pool.set_erasurespecies(species);
        pool.set_vdiskkind("Default");
        pool.add_pdiskfilter()->add_property()->set_type(NSorvanBlobStorage::SSD);
        pool.set_itemconfiggeneration(1);
        return pool;
    }

    // A group of the pool whose VDisks sit, one per fail domain, on the given
    // PDisks in order (`realms` fail realms of equal size), all READY.
    uint32_t add_group(const TDefineStoragePool& pool, const std::vector<PDiskKey>& pdisks, uint32_t realms = 1) {
        // Taken before the record is added, so the first group gets kFirstGroup itself.
        const uint32_t id = kFirstGroup + uint32_t(state.base.group_size());
        auto& group = *state.base.add_group();
        group.set_groupid(id);
        group.set_groupgeneration(1);
        group.set_erasurespecies(pool.erasurespecies());
        group.set_boxid(pool.boxid());
        group.set_storagepoolid(pool.storagepoolid());
        group.set_operatingstatus(NSorvanBlobStorage::TGroupStatus::FULL);
        group.set_expectedstatus(NSorvanBlobStorage::TGroupStatus::FULL);
        group.set_seenoperational(true);
        // The number of PDisks must be a multiple of realms and not zero. Nine PDisks in three
        // realms give 3 per realm, so the fifth (i = 4) lands in realm 1, domain 1.
        const uint32_t per_realm = uint32_t(pdisks.size()) / realms;
        for (uint32_t i = 0; i < pdisks.size(); ++i) {
            auto& slot = *state.base.add_vslot();
            // Picks the id after the highest one on the same PDisk, so several groups can share
            // it: the first VSlot gets 1000, the next 1001. The new slot is already in the list
            // and is skipped.
            uint32_t vslot = 1000;
            for (const auto& other : state.base.vslot())
                if (&other != &slot && other.vslotid().nodeid() == pdisks[i].node &&
                    other.vslotid().pdiskid() == pdisks[i].pdisk)
                    vslot = std::max(vslot, other.vslotid().vslotid() + 1);
            fill_vslot_id(*slot.mutable_vslotid(), {pdisks[i].node, pdisks[i].pdisk, vslot});
            slot.set_groupid(id);
            slot.set_groupgeneration(1);
            slot.set_vdiskkind("Default");
            slot.set_failrealmidx(i / per_realm);
            slot.set_faildomainidx(i % per_realm);
            slot.set_status("READY");
            slot.set_ready(true);
            *group.add_vslotid() = slot.vslotid();
        }
        // pool is const and may be a copy, so the counter is raised on the stored record with the
        // same ids.
        for (auto& p : state.pools)
            if (p.boxid() == pool.boxid() && p.storagepoolid() == pool.storagepoolid()) p.set_numgroups(p.numgroups() + 1);
        return id;
    }

    // Runs the request at the current time without moving the clock. Changes stay in state, so
    // successive requests build on each other.
    TConfigResponse run(const TConfigRequest& request) {
        return execute_config_request(state, request, options, now);
    }

    // The clock moves first, so that refresh sees the new time and deadlines that fall within the
    // step are due.
    void advance(TimeMs ms) {
        now += ms;
        refresh(state, options, now);
    }

    // Records by id (the test fails through gtest when absent).
    const TBaseConfig::TPDisk* pdisk(const PDiskKey& key) const {
        for (const auto& p : state.base.pdisk())
            if (p.nodeid() == key.node && p.pdiskid() == key.pdisk) return &p;
        return nullptr;
    }
    const TBaseConfig::TGroup* group(uint32_t id) const {
        for (const auto& g : state.base.group())
            if (g.groupid() == id) return &g;
        return nullptr;
    }
    // The group's VSlot at (realm, domain, 0).
    const TBaseConfig::TVSlot* member(uint32_t group_id, uint32_t realm, uint32_t domain) const {
        // vdiskidx isn't compared: add_group places one VDisk in each domain, so realm and domain
        // identify the member.
        for (const auto& s : state.base.vslot())
            if (s.groupid() == group_id && s.failrealmidx() == realm && s.faildomainidx() == domain) return &s;
        return nullptr;
    }
};

// Request builders.
inline TConfigRequest::TCommand& add(TConfigRequest& r) { return *r.add_command(); }

inline void add_query(TConfigRequest& r, bool devices = false, bool virtual_only = false) {
    auto& q = *add(r).mutable_querybaseconfig();
    q.set_retrievedevices(devices);
    q.set_virtualgroupsonly(virtual_only);
}

// Names the host by node id alone, leaving its fqdn and port unset.
inline void add_drive_status(TConfigRequest& r, const PDiskKey& key, NSorvanBlobStorage::EDriveStatus status) {
    auto& c = *add(r).mutable_updatedrivestatus();
    c.mutable_hostkey()->set_nodeid(key.node);
    c.set_pdiskid(key.pdisk);
    c.set_status(status);
}

// The caller passes the group's generation, which is 1 for a group fresh from add_group. The VDisk
// index is fixed at 0, as those groups have one VDisk per domain.
inline void add_reassign(TConfigRequest& r, uint32_t group, uint32_t generation, uint32_t realm, uint32_t domain,
                         bool suppress_donor = false) {
    auto& c = *add(r).mutable_reassigngroupdisk();
    c.set_groupid(group);
    c.set_groupgeneration(generation);
    c.set_failrealmidx(realm);
    c.set_faildomainidx(domain);
    c.set_vdiskidx(0);
    c.set_suppressdonormode(suppress_donor);
}

// Both ids are read from the slot now, so build the request after the changes it should reflect.
inline void add_wipe(TConfigRequest& r, const TBaseConfig::TVSlot& slot) {
    auto& c = *add(r).mutable_wipevdisk();
    *c.mutable_vslotid() = slot.vslotid();
    *c.mutable_vdiskid() = vdisk_id_of(slot);
}

inline void add_read_only(TConfigRequest& r, const TBaseConfig::TVSlot& slot, bool value) {
    auto& c = *add(r).mutable_setvdiskreadonly();
    *c.mutable_vslotid() = slot.vslotid();
    *c.mutable_vdiskid() = vdisk_id_of(slot);
    c.set_value(value);
}

inline void enable_donor_mode(Fixture& f, bool on = true) {
    // The setting is a list whose first element counts. Without the clear, turning the mode on and
    // then off would leave [true, false], which still reads as on.
    f.state.settings.clear_enabledonormode();
    f.state.settings.add_enabledonormode(on);
}

inline PDiskKey pdisk_of(const TBaseConfig::TVSlot& slot) {
    return {slot.vslotid().nodeid(), slot.vslotid().pdiskid()};
}

// PDisks (node i, 1000) for nodes first..first+n-1.
inline std::vector<PDiskKey> pdisks_on_nodes(uint32_t first, uint32_t n) {
    // The ids match what add_racks creates: pdisks_on_nodes(1, 8) gives {1, 1000} to {8, 1000},
    // ready to pass to add_group in domain order.
    std::vector<PDiskKey> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back({first + i, 1000});
    return out;
}

}  // namespace sim::ctl::testing
