// The table renderer per row and per format, on rows shaped like a VDisk
// listing (numbers, short and long texts, a fraction), and bytes_string.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "lib/common/bytes_format.h"
#include "lib/table/table_render.h"

namespace {

using namespace vantel::table;

Rows sample_rows(std::int64_t count) {
    Rows rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        Row& row = rows.emplace_back();
        row["VDiskId"] = "[80000" + std::to_string(i % 1000) + ":1:0:" + std::to_string(i % 8) + ":0]";
        row["GroupId"] = static_cast<std::uint32_t>(0x80000000u + i / 8);
        row["NodeId"] = static_cast<std::uint32_t>(i % 100 + 1);
        row["FQDN"] = "node-" + std::to_string(i % 100 + 1) + ".example.test";
        row["VSlotStatus"] = "READY";
        row["Usage"] = static_cast<double>(i % 97) / 97.0;
        row["UsedSize"] = static_cast<std::uint64_t>(i) * 4096;
        row["IsDonor"] = false;
        row["PDiskPage"] = "actors/pdisks/pdisk00000000" + std::to_string(i % 10);
    }
    return rows;
}

void render(benchmark::State& state, const std::string& format, const std::string& sort_by) {
    const TableConfig config{};
    TableOptions options;
    options.format = format;
    options.sort_by = sort_by;
    for (auto _ : state) {
        state.PauseTiming();
        Rows rows = sample_rows(state.range(0));
        std::ostringstream out;
        state.ResumeTiming();
        render_table(rows, config, options, out);
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildRows(benchmark::State& state) {
    for (auto _ : state) {
        Rows rows = sample_rows(state.range(0));
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Pretty(benchmark::State& state) { render(state, "pretty", ""); }
void BM_Json(benchmark::State& state) { render(state, "json", ""); }
void BM_Csv(benchmark::State& state) { render(state, "csv", ""); }
void BM_TsvSortedByFqdnAndUsage(benchmark::State& state) { render(state, "tsv", "FQDN,Usage"); }

void BM_BytesString(benchmark::State& state) {
    std::uint64_t value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantel::bytes_string(value));
        value = value * 3 + 7;
    }
}

BENCHMARK(BM_BuildRows)->Arg(100000);
BENCHMARK(BM_Pretty)->Arg(100000);
BENCHMARK(BM_Json)->Arg(100000);
BENCHMARK(BM_Csv)->Arg(100000);
BENCHMARK(BM_TsvSortedByFqdnAndUsage)->Arg(100000);
BENCHMARK(BM_BytesString);

}  // namespace

BENCHMARK_MAIN();
