// The VDisk page readers on the pages vantel-sim serves: the cost per page
// that group show storage-efficiency and usage-by-tablets pay on top of
// the wait for each node.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/grouptool/vdisk_storage.h"
#include "lib/grouptool/vdisk_storage_efficiency.h"
#include "sim/vdisk_page_render.h"

namespace {

sim::VDiskSource sample_source() {
    sim::VDiskSource source;
    source.node_id = 7;
    source.pdisk_id = 1;
    source.vslot_id = 1003;
    source.group_id = 0x80000003u;
    source.allocated_size = 20'000'000'000;
    source.tablet_ids = {72075186224037888ull, 72075186224037889ull, 72075186224037890ull, 72075186224037891ull};
    return source;
}

void BM_EfficiencyPage(benchmark::State& state) {
    const std::string page = sim::efficiency_page_html(sample_source());
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantel::read_vdisk_efficiency_page(page));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_EfficiencyPage);

void BM_StatTablePage(benchmark::State& state) {
    const std::string page = sim::stat_page_html(sim::vdisk_tablets(sample_source()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantel::read_vdisk_stat_table(page));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_StatTablePage);

}  // namespace

BENCHMARK_MAIN();
