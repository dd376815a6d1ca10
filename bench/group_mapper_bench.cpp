// The placement planner on a large box: 1,000 block-4-2 groups planned one
// after another on 10,000 PDisks (125 racks of 10 nodes with 8 PDisks each).
#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "lib/grouptool/group_mapper.h"

namespace {

using vantel::GroupMapper;
using vantel::PDiskId;

// 125 × 10 × 8 gives the 10,000 PDisks, and 1,000 groups of 8 disks ask for 8,000 places on them.
constexpr std::uint32_t kRacks = 125;
constexpr std::uint32_t kNodesPerRack = 10;
constexpr std::uint32_t kPDisksPerNode = 8;
constexpr int kGroups = 1000;
constexpr std::uint64_t kExistingGroup = 2147483648;

// The planner's inputs, built once and only read afterwards. Each iteration makes its own mapper
// from pdisks and pool, while free_space goes into each allocate call.
struct Box {
    vantel::OrderedMap<PDiskId, GroupMapper::PDisk> pdisks;
    std::map<PDiskId, std::uint64_t> free_space;
    vantel::TStoragePool pool;
};

const Box& box() {
    static const Box built = [] {
        Box b;
        std::vector<vantel::Location> locations;
        for (std::uint32_t rack = 0; rack < kRacks; ++rack) {
            for (std::uint32_t n = 0; n < kNodesPerRack; ++n) {
                // Node ids run from 1 to 1250 without gaps: rack 2 with n = 3 gives node 24.
                const std::uint32_t node = rack * kNodesPerRack + n + 1;
                for (std::uint32_t p = 1; p <= kPDisksPerNode; ++p) {
                    locations.push_back({.dc = "dc-" + std::to_string(rack % 3),
                                         .room = "",
                                         .rack = "rack-" + std::to_string(rack),
                                         .body = "",
                                         .node = node,
                                         .disk = p});
                }
            }
        }
        b.pool.set_erasurespecies("block-4-2");
        // One realm over the whole box, fail domains by rack.
        auto& geometry = *b.pool.mutable_geometry();
        geometry.set_realmlevelbegin(10);
        geometry.set_realmlevelend(10);
        geometry.set_domainlevelbegin(10);
        geometry.set_domainlevelend(40);
        // Takes the complete list of locations, so it has to run after the loops above. The loop
        // below looks each location up in the result by the same value.
        const auto decomposed =
            vantel::decompose_location_map_by_levels(vantel::GeometryLevels::of(geometry), locations);
        for (const auto& location : locations) {
            vantel::TPDisk record;
            record.set_nodeid(*location.node);
            record.set_pdiskid(*location.disk);
            const PDiskId id{*location.node, *location.disk};
            b.pdisks.insert(id, GroupMapper::PDisk(record, decomposed.at(location), 0, 16));
            b.free_space[id] = 1ull << 40;
        }
        return b;
    }();
    return built;
}

// One iteration plans kGroups groups on one mapper, so later calls meet the placements of earlier
// ones. The mapper and slot_size are made anew with the clock stopped, which gives each iteration
// the same start.
void BM_PlanBlock42Groups(benchmark::State& state) {
    const Box& b = box();
    const std::set<std::uint64_t> existing = {kExistingGroup};
    for (auto _ : state) {
        state.PauseTiming();
        GroupMapper mapper(b.pdisks, b.pool);
        // The one existing group gets a size of 2^30, against 2^40 of free space on each PDisk, a
        // ratio of 1 to 1024.
        std::map<std::uint64_t, std::uint64_t> slot_size = {{kExistingGroup, 1ull << 30}};
        state.ResumeTiming();
        for (int i = 0; i < kGroups; ++i) {
            benchmark::DoNotOptimize(mapper.allocate(existing, false, false, slot_size, b.free_space));
        }
    }
    // Counts groups rather than iterations, so the reported rate is groups planned per second.
    state.SetItemsProcessed(state.iterations() * kGroups);
}
BENCHMARK(BM_PlanBlock42Groups)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
