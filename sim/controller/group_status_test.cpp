// Group statuses recomputed from slot states, drive statuses and what the
// nodes report.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

using G = NSorvanBlobStorage::TGroupStatus;

// Checks recomputed statuses on a block-4-2 group with one member on each of nodes 1 to 8. Each
// case gets a new cluster and changes its state directly, without a request. Slot changes show in
// the operating status only, while disk changes show in both.
struct Case {
    const char* what;
    std::function<void(Fixture&)> change;   // applied to the first members of a block-4-2 group
    G::E operating, expected;
};

TEST(GroupStatus, FollowsSlotsDisksAndNodes) {
    // The returned closures run after this call has ended, so they capture their arguments by
    // value.
    auto status = [](int slot, const char* text) {
        return [=](Fixture& f) { f.state.base.mutable_vslot(slot)->set_status(text); };
    };
    auto report = [](uint32_t node, std::optional<std::string> state, std::optional<bool> replicated) {
        return [=](Fixture& f) {
            // The stored status must be emptied, or it would win over the node's report. Slot
            // records start at 0 and nodes at 1, hence the offset.
            f.state.base.mutable_vslot(int(node - 1))->set_status("");
            auto& vdisk = f.state.nodes[node].vdisks[{1000, 1000}];
            vdisk.vdisk_state = state;
            vdisk.replicated = replicated;
        };
    };
    // Block-4-2 survives two failures, so one bad member gives PARTIAL, two give DEGRADED and
    // three give DISINTEGRATED.
    const std::vector<Case> cases = {
        {"all ready", [](Fixture&) {}, G::FULL, G::FULL},
        {"one replicating", status(0, "REPLICATING"), G::PARTIAL, G::FULL},
        {"two in error", [&](Fixture& f) { status(0, "ERROR")(f); status(1, "INIT_PENDING")(f); }, G::DEGRADED, G::FULL},
        {"three in error", [&](Fixture& f) { for (int i = 0; i < 3; ++i) status(i, "ERROR")(f); }, G::DISINTEGRATED,
         G::FULL},
        {"broken disk", [](Fixture& f) { f.state.base.mutable_pdisk(0)->set_drivestatus(NSorvanBlobStorage::BROKEN); },
         G::PARTIAL, G::PARTIAL},
        {"disk failing on its node", [](Fixture& f) { f.state.nodes[2].pdisk_states[1000] = "DeviceIoError"; },
         G::PARTIAL, G::PARTIAL},
        {"faulty disk still holds data",
         [](Fixture& f) { f.state.base.mutable_pdisk(0)->set_drivestatus(NSorvanBlobStorage::FAULTY); }, G::FULL, G::FULL},
        {"unknown status, node reports it working", report(1, "OK", true), G::FULL, G::FULL},
        {"unknown status, node reports it replicating", report(1, "OK", false), G::PARTIAL, G::FULL},
        {"unknown status, node reports nothing special", report(1, std::nullopt, std::nullopt), G::PARTIAL, G::FULL},
        {"read-only", [](Fixture& f) { f.state.base.mutable_vslot(0)->set_readonly(true); }, G::PARTIAL, G::FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.add_racks(8);
        const uint32_t id = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
        c.change(f);
        // The direct edits touch no group, so the statuses would stay as they were without this
        // call.
        recompute_group_statuses(f.state);
        EXPECT_EQ(f.group(id)->operatingstatus(), c.operating);
        EXPECT_EQ(f.group(id)->expectedstatus(), c.expected);
    }
}

}  // namespace
}  // namespace sim::ctl::testing
