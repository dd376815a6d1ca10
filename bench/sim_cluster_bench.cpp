// vantel-sim at benchmark size: 1,000 nodes with 100 PDisks each (100,000
// PDisks) and 125,000 block-4-2 groups (1,000,000 VSlots).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "sim/config_service.h"
#include "sim/generator.h"

namespace {

// 1000 × 100 PDisks carry 125000 × 8 slots, which averages 10 per PDisk. The pool entry is filled
// by position, so its values must follow the field order of the pool type, and its "NVME" has to
// match a type in pdisk_types.
sim::GeneratorOptions benchmark_shape() {
    sim::GeneratorOptions o;
    o.nodes = 1000;
    o.data_centers = 3;
    o.racks_per_dc = 10;
    o.pdisks_per_node = 100;
    o.pdisk_types = {"NVME"};
    o.pools = {{"big", "block-4-2", 125000, "NVME", 1}};
    o.static_groups = 0;
    return o;
}

// Linux reports ru_maxrss in KiB, hence the division by 1024. It is the peak over the life of the
// process and never goes down, so a benchmark's figure includes what earlier ones in the same run
// used.
double max_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_GenerateBenchmarkCluster(benchmark::State& state) {
    for (auto _ : state) {
        auto cluster = sim::generate_cluster(benchmark_shape());
        // Read inside the loop because the cluster is gone when the iteration ends.
        state.counters["pdisks"] = cluster.base.pdisk_size();
        state.counters["vslots"] = cluster.base.vslot_size();
        benchmark::DoNotOptimize(cluster);
    }
    state.counters["max_rss_MiB"] = max_rss_mib();
}
BENCHMARK(BM_GenerateBenchmarkCluster)->Iterations(1)->Unit(benchmark::kMillisecond);

// QueryBaseConfig with ReadStoragePool, as vantel asks for its snapshot, and
// the serialization of the answer that goes on the wire.
sim::SharedState& benchmark_cluster() {
    // The static holds a pointer, so returning from the lambda moves the pointer and leaves the
    // SharedState at its address.
    static auto shared = [] {
        auto s = std::make_unique<sim::SharedState>();
        s->state = sim::generate_cluster(benchmark_shape());
        return s;
    }();
    return *shared;
}

void BM_QueryBaseConfig(benchmark::State& state) {
    // The first call generates the cluster, so it is made before the timed loop.
    auto* shared = &benchmark_cluster();
    NSorvanBlobStorage::TConfigRequest request;
    request.set_rollback(true);
    request.add_command()->mutable_querybaseconfig();
    request.add_command()->mutable_readstoragepool()->set_boxid(UINT64_MAX);
    size_t bytes = 0;
    for (auto _ : state) {
        auto response = sim::handle_config_request(*shared, request, sim::ControllerOptions{});
        // Serialization belongs to the measured work. The size is kept outside the loop for the
        // counter below.
        bytes = response.SerializeAsString().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["response_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["max_rss_MiB"] = max_rss_mib();
}
BENCHMARK(BM_QueryBaseConfig)->Iterations(3)->Unit(benchmark::kMillisecond);

// The floor under QueryBaseConfig: one copy of the record and its encoding.
void BM_CopyAndEncodeBaseConfig(benchmark::State& state) {
    auto& shared = benchmark_cluster();
    for (auto _ : state) {
        // Has to be a copy and not a reference, since the copying is half of what is measured.
        NSorvanBlobStorage::TBaseConfig copy = shared.state.base;
        benchmark::DoNotOptimize(copy.SerializeAsString().size());
    }
}
BENCHMARK(BM_CopyAndEncodeBaseConfig)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
