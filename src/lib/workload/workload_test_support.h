#pragma once

// Small base configurations for the workload's unit tests.

#include <cstdint>
#include <initializer_list>

#include "proto/blobstorage_config.pb.h"

namespace vantel::testing {

// Appends a group with one READY VDisk per fail domain of one realm; the
// VDisk of domain d sits on node first_node + d, PDisk 1, slot 1000 + d.
// `order` lists the domains in the order of the group's VSlot list.
inline void add_test_group(NSorvanBlobStorage::TBaseConfig& base, std::uint32_t group_id, const char* species,
                           std::uint32_t first_node, std::initializer_list<std::uint32_t> order) {
    auto& group = *base.add_group();
    group.set_groupid(group_id);
    group.set_groupgeneration(1);
    group.set_erasurespecies(species);
    for (const std::uint32_t d : order) {
        auto& vslot = *base.add_vslot();
        vslot.mutable_vslotid()->set_nodeid(first_node + d);
        vslot.mutable_vslotid()->set_pdiskid(1);
        vslot.mutable_vslotid()->set_vslotid(1000 + d);
        vslot.set_groupid(group_id);
        vslot.set_groupgeneration(1);
        vslot.set_failrealmidx(0);
        vslot.set_faildomainidx(d);
        vslot.set_vdiskidx(0);
        vslot.set_status("READY");
        vslot.set_ready(true);
        *group.add_vslotid() = vslot.vslotid();
    }
}

}  // namespace vantel::testing
