// The simulated controller on a large cluster: 100,000 PDisks and 1,000,000
// VSlots. Each request is rolled back, so every iteration sees the same state.
#include <benchmark/benchmark.h>

#include "sim/controller/controller.h"

namespace {

using namespace NSorvanBlobStorage;

// 12500 nodes with 8 PDisks each give 100,000 PDisks, and 125000 groups of 8 make 1,000,000 slots,
// so the layout in big_state puts exactly 10 slots on each PDisk. That stays below the 16 set as
// the expected slot count; raising kGroups or lowering the other two raises the load.
constexpr uint32_t kNodes = 12500;
constexpr uint32_t kPDisksPerNode = 8;
constexpr uint32_t kGroups = 125000;   // block-4-2, 8 VSlots each

// Built once, on the first call, and then shared by all benchmarks of the process. The reference
// is not const, so a request that really changed the state would alter what the later benchmarks
// measure.
sim::ClusterState& big_state() {
    static sim::ClusterState state = [] {
        sim::ClusterState s;
        for (uint32_t n = 1; n <= kNodes; ++n) {
            auto& node = *s.base.add_node();
            node.set_nodeid(n);
            node.mutable_hostkey()->set_fqdn("node-" + std::to_string(n));
            node.mutable_location()->set_datacenter("dc-" + std::to_string(n % 3));
            // Each node gets a rack of its own, so slots on different nodes are also in different
            // racks.
            node.mutable_location()->set_rack("rack-" + std::to_string(n));
            for (uint32_t p = 1; p <= kPDisksPerNode; ++p) {
                auto& pdisk = *s.base.add_pdisk();
                pdisk.set_nodeid(n);
                pdisk.set_pdiskid(p);
                pdisk.set_type(SSD);
                pdisk.set_boxid(1);
                pdisk.set_drivestatus(ACTIVE);
                pdisk.set_expectedslotcount(16);
            }
        }
        auto& pool = s.pools.emplace_back();
        pool.set_boxid(1);
        pool.set_storagepoolid(1);
        pool.set_name("pool");
        pool.set_erasurespecies("block-4-2");
        pool.mutable_geometry()->set_realmlevelbegin(10);
        pool.mutable_geometry()->set_realmlevelend(10);
        pool.mutable_geometry()->set_domainlevelbegin(10);
        pool.mutable_geometry()->set_domainlevelend(40);
        pool.add_pdiskfilter()->add_property()->set_type(SSD);
        pool.set_numgroups(kGroups);
        pool.set_itemconfiggeneration(1);
        // Reserves room for all 1,000,000 slot entries at once, so the list of them does not
        // regrow inside the loop.
        s.base.mutable_vslot()->Reserve(int(kGroups * 8));
        for (uint32_t g = 0; g < kGroups; ++g) {
            auto& group = *s.base.add_group();
            group.set_groupid(0x80000000u + g);
            group.set_groupgeneration(1);
            group.set_erasurespecies("block-4-2");
            group.set_boxid(1);
            group.set_storagepoolid(1);
            for (uint32_t k = 0; k < 8; ++k) {
                // Running number of the slot over all groups. The node changes fastest, then the
                // PDisk, then the slot id, so no two slots get the same triple. For g = 777 and k
                // = 3, j is 6219: node 6220, PDisk 1, slot 1000. The last one, j = 999999, lands
                // on node 12500, PDisk 8, slot 1009. The eight slots of a group are on eight
                // consecutive nodes, wrapping from 12500 to 1.
                const uint32_t j = g * 8 + k;
                auto& slot = *s.base.add_vslot();
                slot.mutable_vslotid()->set_nodeid(j % kNodes + 1);
                slot.mutable_vslotid()->set_pdiskid(1 + (j / kNodes) % kPDisksPerNode);
                slot.mutable_vslotid()->set_vslotid(1000 + j / (kNodes * kPDisksPerNode));
                slot.set_groupid(group.groupid());
                slot.set_groupgeneration(1);
                slot.set_faildomainidx(k);
                slot.set_status("READY");
                slot.set_ready(true);
                *group.add_vslotid() = slot.vslotid();
            }
        }
        // Comes after the loop because it needs the groups and their slots in place; the loop
        // itself sets no group status.
        sim::recompute_group_statuses(s);
        return s;
    }();
    return state;
}

// The caller must have set rollback in the request; nothing here adds it. Fetching the state
// before the loop keeps its construction out of the measured time.
void run(benchmark::State& bench, const TConfigRequest& request) {
    auto& state = big_state();
    const sim::ControllerOptions options;
    for (auto _ : bench) {
        auto response = sim::execute_config_request(state, request, options, 1000);
        benchmark::DoNotOptimize(response);
    }
}

void BM_Snapshot(benchmark::State& bench) {
    TConfigRequest r;
    r.set_rollback(true);
    r.add_command()->mutable_querybaseconfig();
    r.add_command()->mutable_readstoragepool()->set_boxid(~uint64_t(0));
    run(bench, r);
}

void BM_DriveStatus(benchmark::State& bench) {
    TConfigRequest r;
    r.set_rollback(true);
    auto& c = *r.add_command()->mutable_updatedrivestatus();
    // Node 7 and PDisk 3 exist in the state and start ACTIVE, so INACTIVE is a real change.
    c.mutable_hostkey()->set_nodeid(7);
    c.set_pdiskid(3);
    c.set_status(INACTIVE);
    run(bench, r);
}

void BM_Reassign(benchmark::State& bench) {
    TConfigRequest r;
    r.set_rollback(true);
    auto& c = *r.add_command()->mutable_reassigngroupdisk();
    // Group number 777 was built with generation 1, and its fail domain 3 sits on node 6220, PDisk
    // 1.
    c.set_groupid(0x80000000u + 777);
    c.set_groupgeneration(1);
    c.set_faildomainidx(3);
    run(bench, r);
}

// A steered move: every PDisk inactive but a few, the move, and back.
void BM_SteeredReassign(benchmark::State& bench) {
    TConfigRequest r;
    r.set_rollback(true);
    auto block = [&](EDriveStatus status) {
        for (const auto& pdisk : big_state().base.pdisk()) {
            // Leaves nodes 1000, 2000 and so on up to 12000 alone: 12 nodes, 96 PDisks. Group 777
            // occupies nodes 6217 to 6224, so its own disks are all among the blocked ones.
            if (pdisk.nodeid() % 1000 == 0) continue;
            auto& c = *r.add_command()->mutable_updatedrivestatus();
            c.mutable_hostkey()->set_nodeid(pdisk.nodeid());
            c.set_pdiskid(pdisk.pdiskid());
            c.set_status(status);
        }
    };
    // Commands are appended in call order, so the move has to stand between the two blocks. Each
    // block adds 99,904 commands, which makes 199,809 in the request.
    block(INACTIVE);
    auto& c = *r.add_command()->mutable_reassigngroupdisk();
    c.set_groupid(0x80000000u + 777);
    c.set_groupgeneration(1);
    c.set_faildomainidx(3);
    block(ACTIVE);
    run(bench, r);
}

BENCHMARK(BM_Snapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DriveStatus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reassign)->Unit(benchmark::kMillisecond);
// The iteration count is fixed at two because one iteration carries almost 200,000 commands.
BENCHMARK(BM_SteeredReassign)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
