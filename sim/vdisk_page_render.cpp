/*
 * Produces the pages and the JSON that describe a VDisk's data. vdisk_tablets() returns the
 * scenario's tablets or derives them from the slot's ids and allocated size, and its result is the
 * input for stat_page_html() and blobindexstat_json(), which therefore can report the same sizes.
 * efficiency_page_html() works from the source alone. Variation comes from mix(), a hash without
 * stored state, so equal input gives equal pages in every run.
 */
#include "sim/vdisk_page_render.h"

#include <array>
#include <cstdio>
#include <initializer_list>

#include <nlohmann/json.hpp>

namespace sim {

namespace {

constexpr uint64_t kChunkSize = 128ull << 20;

// Folds the values into one hash in the order given, so swapping two arguments changes the result.
// Unsigned arithmetic wraps, which the multiplications rely on. Changing a constant or an argument
// list changes the generated content.
uint64_t mix(std::initializer_list<uint64_t> values) {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (uint64_t v : values) {
        // splitmix64 step over the running value.
        uint64_t z = (h ^ v) + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        h = z ^ (z >> 31);
    }
    return h;
}

// A fraction in [0, 1) from a hash.
double unit_of(uint64_t hash) { return static_cast<double>(hash >> 11) / static_cast<double>(1ull << 53); }

// Rounds down to an eighth of the largest unit the size reaches, so that
// its text form is exact.
uint64_t round_size(uint64_t size) {
    if (size < 1024) return size;
    uint64_t unit = 1024;
    // At most four steps take the unit from KiB to PiB, the same range that size_text() uses.
    for (int k = 1; k < 5 && size >= unit * 1024; ++k) unit *= 1024;
    // An eighth needs at most three decimals, which is what size_text() prints. For 5000 the step
    // is 128, giving 4992, or exactly 4.875 KiB.
    const uint64_t step = unit / 8;
    return size / step * step;
}

std::string percent_text(uint64_t hash) {
    char text[16];
    // The remainder is 0 to 399, so the figure lies between 60.0 and 99.9; a remainder of 125
    // gives 72.5.
    std::snprintf(text, sizeof text, "%.1f", 60.0 + static_cast<double>(hash % 400) / 10.0);
    return text;
}

std::string small(const std::string& text) { return "<small>" + text + "</small>"; }

std::string triple(uint64_t a, uint64_t b, uint64_t c) {
    return std::to_string(a) + " / " + std::to_string(b) + " / " + std::to_string(c);
}

struct Level {
    uint64_t idx, inplace, huge;
    std::string usage;  // the four figures, "UNK" or "ratio"
};

std::string stats_table(const std::string& title, const std::vector<Level>& levels, bool with_usage) {
    std::string html = "<h4>" + title + "</h4>\n<table class='table'>";
    html += "<thead><tr><th>Level</th><th>Idx / Inplaced / Huge Size</th><th>Items / WInplData / WHugeData</th>";
    if (with_usage) html += "<th>Idx% / IdxB% / InplB% / HugeB%</th>";
    html += "</tr></thead><tbody>\n";
    for (size_t i = 0; i < levels.size(); ++i) {
        const Level& l = levels[i];
        const uint64_t items = l.idx / 64 + (l.inplace + l.huge) / 65536;
        // The usage text doubles as a marker: "ratio" labels the row as the total, while other
        // rows show their place in the list as the level.
        html += "<tr><td>" + (l.usage == "ratio" ? std::string("total") : std::to_string(i)) + "</td>";
        html += "<td>" + small(triple(l.idx, l.inplace, l.huge)) + "</td>";
        html += "<td>" + small(triple(items, l.inplace, l.huge)) + "</td>";
        if (with_usage) html += "<td>" + small(l.usage) + "</td>";
        html += "</tr>\n";
    }
    return html + "</tbody></table>\n";
}

// One size class of the huge heap: its slots in use and its chunks.
struct HeapClass {
    uint64_t slot_size;
    uint64_t slots_per_chunk;
    uint64_t used;
    std::vector<uint64_t> free_per_chunk;
};

HeapClass heap_class(uint64_t slot_size, uint64_t bytes, uint64_t hash) {
    HeapClass c{slot_size, kChunkSize / slot_size, bytes / slot_size, {}};
    // Whole chunks hold every used slot plus a few free ones.
    const uint64_t chunks = (c.used + c.slots_per_chunk - 1) / c.slots_per_chunk + 1 + hash % 2;
    // With 300 used slots and 248 per chunk, rounding up gives 2 chunks and the hash adds 1 or 2.
    // Three chunks leave 744 - 300 = 444 free. The chunks always cover the used slots, so the
    // subtraction cannot wrap.
    uint64_t free = chunks * c.slots_per_chunk - c.used;
    const uint64_t parts = 1 + hash % 3;
    for (uint64_t k = 0; k < parts; ++k) {
        // Each part takes half of what is left and the last takes the rest, so the parts add up to
        // the free count: 444 in three parts is 222, 111, 111.
        const uint64_t part = k + 1 == parts ? free : free / 2;
        c.free_per_chunk.push_back(part);
        free -= part;
    }
    return c;
}

// Splits the bytes 60 to 40 between two slot sizes, dividing first so that the product cannot
// overflow. The second class gets the hash shifted by 8 bits, so its chunk and part counts come
// from other bits.
std::string huge_heap_html(uint64_t huge_bytes, uint64_t hash) {
    // Slot sizes that do not divide the chunk, so that every chunk wastes a little.
    const std::array<HeapClass, 2> classes{heap_class(540672, huge_bytes / 10 * 6, hash),
                                           heap_class(1081344, huge_bytes / 10 * 4, hash >> 8)};
    std::string usage = "<div id='hugeheapusageid' class='collapse'><table class='table'><thead><tr>"
                        "<th>SlotSize</th><th>SlotsInChunk</th><th>Allocated</th></tr></thead><tbody>";
    std::string state = "<div id='hugeheapstateid' class='collapse'><table class='table'><thead><tr>"
                        "<th>Slot</th><th>Chunks</th></tr></thead><tbody>";
    // Ids start between 1000 and 1999 and run on across both classes, so none appears twice on the
    // page.
    uint64_t chunk_id = 1000 + hash % 1000;
    for (const HeapClass& c : classes) {
        usage += "<tr><td>" + std::to_string(c.slot_size) + "</td><td>" + std::to_string(c.slots_per_chunk) +
                 "</td><td>" + std::to_string(c.used) + "</td></tr>";
        state += "<tr><td>" + std::to_string(c.slot_size) + " / " + std::to_string(c.slots_per_chunk) + "</td><td>";
        for (size_t k = 0; k < c.free_per_chunk.size(); ++k)
            state += (k ? " [" : "[") + std::to_string(chunk_id++) + " " + std::to_string(c.free_per_chunk[k]) + "]";
        state += "</td></tr>";
    }
    return "<h4>Huge heap</h4>\n" + usage + "</tbody></table></div>\n" + state + "</tbody></table></div>\n";
}

}  // namespace

std::vector<TabletChannels> vdisk_tablets(const VDiskSource& source) {
    if (source.content.tablets) return *source.content.tablets;
    struct Held {
        uint64_t tablet_id;
        uint32_t channels;
    };
    std::vector<Held> held;
    for (uint64_t tablet_id : source.tablet_ids) {
        const uint64_t h = mix({tablet_id, source.group_id});
        // The hash leaves out the slot, so VDisks of one group that are given the same tablet ids
        // hold the same tablets. About a third are kept, with one to three channels: h = 12
        // passes, and 1 + 12 / 3 % 3 gives two.
        if (h % 3 == 0) held.push_back({tablet_id, static_cast<uint32_t>(1 + h / 3 % 3)});
    }
    // When no tablet was chosen, the group id picks one, so there is data to show as long as any
    // tablet is known. The second test also keeps the modulo from dividing by zero.
    if (held.empty() && !source.tablet_ids.empty())
        held.push_back({source.tablet_ids[source.group_id % source.tablet_ids.size()], 1});

    // Weights depend on the group only, so a group's VDisks hold similar
    // parts of each channel; a per-VDisk jitter keeps them from being equal.
    double total_weight = 0;
    // Sums the same weights that the loop below hands out; the two expressions must stay alike or
    // the shares no longer add up to one. Each weight is at least 1, so the total is above zero
    // once a tablet is held.
    for (const Held& h : held)
        for (uint32_t c = 0; c < h.channels; ++c) total_weight += 1 + mix({h.tablet_id, c, source.group_id}) % 1000;
    // Jitter stays below 1.1, so all channels together remain under 0.8 * 1.1 = 0.88 of the
    // allocated size.
    const double data = static_cast<double>(source.allocated_size) * 0.8;
    std::vector<TabletChannels> tablets;
    for (const Held& h : held) {
        TabletChannels& tablet = tablets.emplace_back();
        tablet.tablet_id = h.tablet_id;
        for (uint32_t c = 0; c < h.channels; ++c) {
            const double weight = 1 + mix({h.tablet_id, c, source.group_id}) % 1000;
            const double jitter =
                0.9 + 0.2 * unit_of(mix({h.tablet_id, c, source.node_id, source.pdisk_id, source.vslot_id}));
            // For 1 GiB allocated, the data is 819.2 MiB; a channel with half the weight and a
            // jitter of 1 gets 409.6 MiB, rounded down to 409.5. Rounding here lets the text on
            // the stat page match the JSON number exactly.
            tablet.channel_sizes.push_back(round_size(static_cast<uint64_t>(data * weight / total_weight * jitter)));
        }
    }
    return tablets;
}

std::string size_text(uint64_t size) {
    static constexpr std::array<const char*, 5> units{"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (size < 1024) return std::to_string(size) + " B";
    uint64_t unit = 1024;
    size_t k = 0;
    while (k + 1 < units.size() && size >= unit * 1024) {
        unit *= 1024;
        ++k;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(size) / static_cast<double>(unit));
    std::string number = text;
    while (number.back() == '0') number.pop_back();
    // 1536 prints as "1.500" and becomes "1.5 KiB"; 2048 becomes "2." and then "2 KiB". The
    // decimal point stops the removal of zeros, so 100 KiB keeps both of its own.
    if (number.back() == '.') number.pop_back();
    return number + " " + units[k];
}

std::string stat_page_html(const std::vector<TabletChannels>& tablets) {
    std::string html =
        "<html><body>\n<h3>LogoBlobs</h3>\n<table class='table'>\n<thead><tr><th>TabletId</th><th>Channel</th>"
        "<th>Blobs</th><th>Size</th></tr></thead>\n<tbody>";
    // Kept across tablets, so the two cell forms alternate over the whole table and readers of the
    // page meet both.
    bool exact = false;
    for (const TabletChannels& tablet : tablets) {
        const std::string id = std::to_string(tablet.tablet_id);
        for (size_t c = 0; c < tablet.channel_sizes.size(); ++c) {
            const uint64_t size = tablet.channel_sizes[c];
            html += "\n<tr><td><a href='../../../tablets?TabletID=" + id + "'>" + id + "</a></td>";
            html += "<td data-text=\"" + std::to_string(c) + "\">" + std::to_string(c) + "</td>";
            html += "<td><small>" + std::to_string(size / 65536) + "</small></td>";
            // Every other size also carries its exact value, as sortable tables do.
            if (exact) html += "<td data-text=\"" + std::to_string(size) + "\">";
            else html += "<td>";
            html += small(size_text(size)) + "</td></tr>";
            exact = !exact;
        }
    }
    return html + "\n</tbody>\n</table>\n</body></html>\n";
}

std::string blobindexstat_json(const std::vector<TabletChannels>& tablets) {
    nlohmann::json list = nlohmann::json::array();
    for (const TabletChannels& tablet : tablets) {
        nlohmann::json channels = nlohmann::json::array();
        // A channel is known only by its place in the list, so an empty one must still add an
        // entry: sizes 4096, 0, 8192 give three objects, the middle one empty.
        for (uint64_t size : tablet.channel_sizes) {
            // An empty channel reports no size at all.
            channels.push_back(size ? nlohmann::json{{"data_size", size}} : nlohmann::json::object());
        }
        list.push_back({{"tablet_id", std::to_string(tablet.tablet_id)}, {"channels", std::move(channels)}});
    }
    return nlohmann::json{{"stat", {{"tablets", std::move(list)}}}}.dump();
}

// Does not look at source.content, so a page fixed by the scenario has to be chosen by the caller.
std::string efficiency_page_html(const VDiskSource& source) {
    // Level sizes are fixed fractions of the allocated size. The total row repeats the same
    // divisions term by term, so it equals the sum of the rows even after rounding down: with
    // 1000000 the huge column is 200000, 250000, 250000 and 700000.
    const uint64_t a = source.allocated_size;
    const uint64_t h = mix({source.node_id, source.pdisk_id, source.vslot_id, source.group_id});
    // One call uses four salts in a row, so callers keep theirs apart: 10 to 13, 20 to 23, and 30
    // and 31 for the blocks.
    const auto usage = [&](uint64_t salt) {
        return percent_text(mix({h, salt})) + " / " + percent_text(mix({h, salt + 1})) + " / " +
               percent_text(mix({h, salt + 2})) + " / " + percent_text(mix({h, salt + 3}));
    };
    // The fresh level is not yet measured ("UNK"); the last line is the
    // ratio over the levels above it.
    const std::vector<Level> logoblobs{
        {a / 250, a / 20, a / 5, "UNK"},
        {a / 160, a / 10, a / 4, usage(10)},
        {a / 100, a / 8, a / 4, usage(20)},
        {a / 250 + a / 160 + a / 100, a / 20 + a / 10 + a / 8, a / 5 + a / 4 + a / 4, "ratio"},
    };
    // Blocks keep no data in place or in the huge heap.
    const std::vector<Level> blocks{
        {a / 5000, 0, 0, percent_text(mix({h, 30})) + " / " + percent_text(mix({h, 31})) + " / NA / NA"}};
    // The usage text stays empty because this table is drawn without that column.
    const std::vector<Level> barriers{{a / 8000, 0, 0, ""}};

    std::string html = "<html><body>\n<h3>VDisk " + std::to_string(source.pdisk_id) + ":" +
                       std::to_string(source.vslot_id) + "</h3>\n";
    html += stats_table("LogoBlobs", logoblobs, true);
    html += stats_table("Blocks", blocks, true);
    html += stats_table("Barriers", barriers, false);
    // The same sum as the huge figure in the total row, so the heap tables and the level table
    // describe the same bytes.
    html += huge_heap_html(a / 5 + a / 4 + a / 4, h);
    html += "<h4>Config</h4>\n<table class='table'><tbody><tr><td>ChunkSize</td><td>" + std::to_string(kChunkSize) +
            "</td></tr></tbody></table>\n</body></html>\n";
    return html;
}

}  // namespace sim
