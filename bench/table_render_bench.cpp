// The table renderer per row and per format, on rows shaped like a VDisk
// listing (numbers, short and long texts, a fraction), and bytes_string.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <vector>
#include <string>

#include "lib/common/bytes_format.h"
#include "lib/table/streamed_render.h"
#include "lib/table/table_render.h"

namespace {

using namespace vantel::table;

// Cells depend on the row number alone, so each call with the same count gives the same rows. Row
// 1234 gets VDiskId "[80000234:1:0:2:0]", GroupId 0x80000000 + 154, NodeId 35 and Usage 70/97. The
// casts fix the type each cell is built from.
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

// Rows and output stream are made anew in each iteration with the clock stopped, so only
// render_table's work on them is timed, and it gets the rows in their generated order even when
// the previous run sorted them.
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

// Here building the rows is the timed work, the part that render keeps off the clock.
void BM_BuildRows(benchmark::State& state) {
    for (auto _ : state) {
        Rows rows = sample_rows(state.range(0));
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Output that goes nowhere, so that a benchmark times the renderer and not
// a growing string.
class NullBuffer : public std::streambuf {
protected:
    // Reports all characters as written; a smaller count would make the stream set its error
    // state.
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    // The buffer has no put area, so single characters arrive here. Returning the character, which
    // is not EOF, signals success.
    int overflow(int c) override { return c; }
};

// A listing's rows made on demand and printed in `format`: the 26 columns
// of a VDisk listing (all of them, or the `shown` ones), some texts kept
// per row as a source that formats them does. The cells come from memory
// already in the cache, so this is the renderer's own cost per row.
void streamed_vdisk_rows(benchmark::State& state, const std::string& format, const std::vector<std::string>& shown) {
    // A name's position in this list is the column number that the switch in cell works with: 0 is
    // VDiskId, 4 is FQDN, 25 is ReadOnly. Inserting or moving a name means renumbering the cases.
    const std::vector<std::string> columns = {
        "VDiskId", "GroupId", "GroupGeneration", "NodeId:PDiskId", "FQDN", "NodeId", "PDiskId", "PDiskDriveStatus",
        "PDiskDecommitStatus", "PDiskPath", "VSlotId", "VSlotStatus", "IsDonor", "FailRealmIdx", "FailDomainIdx",
        "VDiskIdx", "VDiskKind", "Usage", "UsedSize", "AvailableSize", "TotalSize", "PoolName", "BoxId",
        "PDiskPage", "VDiskPage", "ReadOnly"};
    const std::string fqdn = "127.0.1.75", path = "/dev/disk/by-partlabel/storage_01", status = "READY",
                      kind = "Default", pool = "big";
    // The varying texts are formatted before the loop, 1,000 of each, and reused every 1,000 rows,
    // so no string formatting of the source counts as rendering time.
    std::vector<std::string> vdisk_ids, pdisk_ids, pdisk_pages, vdisk_pages;
    for (int i = 0; i < 1000; ++i) {
        const std::string n = std::to_string(i);
        vdisk_ids.push_back(std::string("[8000") + n + ":1:0:" + std::to_string(i % 8) + ":0]");
        pdisk_ids.push_back(std::string("[") + n + ":1]");
        pdisk_pages.push_back(std::string("actors/pdisks/pdisk000000") + n);
        vdisk_pages.push_back(std::string("actors/vdisks/vdisk000000001_000000") + n);
    }
    // Each case stores its cell in place, as a real source does.
    const auto cell = [&](std::size_t row, std::size_t column, RowTexts& texts, CellRef& out) {
        const auto n = static_cast<std::uint32_t>(row);
        switch (column) {
            case 0: out = texts.keep(vdisk_ids[n % 1000]); return;
            case 1: out = 0x80000000u + n / 8; return;
            case 3: out = texts.keep(pdisk_ids[n % 1000]); return;
            case 4: out = fqdn; return;
            case 7: out = "ACTIVE"; return;
            case 8: out = "DECOMMIT_NONE"; return;
            case 9: out = path; return;
            case 11: out = status; return;
            case 12: case 25: out = false; return;
            case 16: out = kind; return;
            case 17: out = static_cast<double>(n % 997) / 997.0; return;
            // Widened before the multiplication, because in 32 bits the product would wrap from
            // row 1,048,576 on.
            case 18: case 19: out = std::uint64_t{n} * 4096; return;
            case 20: out = std::uint64_t{68719476736}; return;
            case 21: out = pool; return;
            case 23: out = texts.keep(pdisk_pages[n % 1000]); return;
            case 24: out = texts.keep(vdisk_pages[n % 1000]); return;
            // Covers the columns without a case, such as GroupGeneration, NodeId and BoxId, with a
            // small number from 0 to 7.
            default: out = n % 8; return;
        }
    };
    const RowSource source{
        .count = static_cast<std::size_t>(state.range(0)),
        .columns = columns,
        .cells = [&](std::size_t row, std::span<const std::size_t> wanted, RowTexts& texts, std::span<CellRef> out) {
            // out follows the order of wanted, not the column numbers: if wanted is {0, 25}, the
            // ReadOnly cell goes to out[1].
            for (std::size_t k = 0; k < wanted.size(); ++k) {
                cell(row, wanted[k], texts, out[k]);
            }
        }};
    TableOptions options;
    options.format = format;
    // An empty `shown` stands for all 26 columns.
    options.all_columns = shown.empty();
    options.columns = shown;
    NullBuffer nowhere;
    std::ostream out(&nowhere);
    // Nothing needs preparing per iteration, so the clock is not paused: the source makes the same
    // cells again each time.
    for (auto _ : state) {
        render_streamed(source, TableConfig{}, options, out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_JsonStreamed26Columns(benchmark::State& state) { streamed_vdisk_rows(state, "json", {}); }
void BM_PrettyStreamed26Columns(benchmark::State& state) { streamed_vdisk_rows(state, "pretty", {}); }
// The default columns of the VDisk listing.
void BM_PrettyStreamed7Columns(benchmark::State& state) {
    streamed_vdisk_rows(state, "pretty",
                        {"VDiskId", "GroupId", "NodeId:PDiskId", "VSlotId", "VSlotStatus", "IsDonor", "ReadOnly"});
}

void BM_Pretty(benchmark::State& state) { render(state, "pretty", ""); }
void BM_Json(benchmark::State& state) { render(state, "json", ""); }
void BM_Csv(benchmark::State& state) { render(state, "csv", ""); }
// With 100,000 rows each FQDN occurs 1,000 times, so the second key decides much of the order.
void BM_TsvSortedByFqdnAndUsage(benchmark::State& state) { render(state, "tsv", "FQDN,Usage"); }

void BM_BytesString(benchmark::State& state) {
    std::uint64_t value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vantel::bytes_string(value));
        // Gives a new input each time: 1, 10, 37, 118 and so on. Past 64 bits the unsigned value
        // wraps, so the loop can run for any number of iterations.
        value = value * 3 + 7;
    }
}

// The argument is the row count that the functions read as state.range(0).
BENCHMARK(BM_BuildRows)->Arg(100000);
BENCHMARK(BM_Pretty)->Arg(100000);
BENCHMARK(BM_Json)->Arg(100000);
BENCHMARK(BM_JsonStreamed26Columns)->Arg(100000);
BENCHMARK(BM_PrettyStreamed26Columns)->Arg(100000);
BENCHMARK(BM_PrettyStreamed7Columns)->Arg(100000);
BENCHMARK(BM_Csv)->Arg(100000);
BENCHMARK(BM_TsvSortedByFqdnAndUsage)->Arg(100000);
BENCHMARK(BM_BytesString);

}  // namespace

BENCHMARK_MAIN();
