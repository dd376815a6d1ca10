/*
 * Turns a VDisk's HTML page into the twelve figures of a VDiskEfficiency.
 * parse_vdisk_storage_efficiency fetches the page and read_vdisk_efficiency_page checks its
 * encoding, then lets add_statistics_tables and add_huge_heap each scan the same body and add to
 * separate fields of one record. Sums and products made while reading go through helpers that
 * throw when a figure leaves the 64-bit range. An exception at any step drops the partly filled
 * record, so a caller gets either a complete one or none.
 */
#include "lib/grouptool/vdisk_storage_efficiency.h"

#include <iconv.h>
#include <re2/re2.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "lib/transport/fetch.h"
#include "lib/grouptool/fenced_pattern.h"
#include "lib/grouptool/page_arithmetic.h"
#include "lib/grouptool/page_numbers.h"
#include "lib/grouptool/vdisk_storage.h"

namespace vantel {

namespace {

// These must equal the page's header texts character for character: they decide which tables count
// and are also the keys under which a row's cells are looked up.
const std::string SIZES_COLUMN = "Idx / Inplaced / Huge Size";
const std::string ITEMS_COLUMN = "Items / WInplData / WHugeData";
const std::string USAGE_COLUMN = "Idx% / IdxB% / InplB% / HugeB%";

// The page is read as UTF-8 text: bytes that do not decode fail the VDisk
// rather than pass for a page without figures. One decoder per worker
// thread; opening one costs more than reading a page.
bool decodes_as_utf8(const std::string& bytes) {
    struct Decoder {
        iconv_t handle = iconv_open("UTF-8", "UTF-8");
        ~Decoder() {
            // A failed iconv_open returns -1, which must not be passed to iconv_close.
            if (handle != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(handle);
            }
        }
    };
    // A descriptor carries conversion state, so two threads must not use one at the same time.
    // Each thread's own is closed when the thread ends.
    thread_local Decoder decoder;
    if (decoder.handle == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no UTF-8 decoder");
    }
    iconv(decoder.handle, nullptr, nullptr, nullptr, nullptr);  // a fresh start
    // iconv takes a non-const pointer but only reads the input through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char chunk[4096];
    while (in_left > 0) {
        // The converted text is thrown away, so each round reuses the same buffer. E2BIG only says
        // that the buffer is full: in and in_left have moved on by then, and the next round
        // continues from there.
        char* out = chunk;
        std::size_t out_left = sizeof chunk;
        if (iconv(decoder.handle, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) && errno != E2BIG) {
            return false;  // an invalid or cut-off sequence
        }
    }
    return true;
}

// Returns at least one part: text without the separator comes back whole, and empty text gives one
// empty part. add_row relies on this when it takes items.front().
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The parts of a "<small>a / b / c</small>" cell.
std::vector<std::string> small_parts(const std::map<std::string, std::string>& cells, const std::string& column) {
    // The whole cell has to match, and without across_lines() a line break inside it fails the
    // page.
    static const FencedPattern small_pattern({"<small>", "</small>"}, "(.*)");
    const auto it = cells.find(column);
    if (it == cells.end()) {
        throw std::runtime_error("row without a '" + column + "' cell");
    }
    re2::StringPiece inner;
    if (!small_pattern.full_match(it->second, &inner)) {
        throw std::runtime_error("unexpected '" + column + "' cell '" + it->second + "'");
    }
    return split(std::string(inner), " / ");
}

// Truncates rather than rounds: 2001 at "12.5" is 250.125 and gives 250.
std::int64_t percent_of(std::int64_t value, const std::string& usage) {
    return page_truncated(static_cast<double>(value) * page_fraction(usage) / 100);
}

// Adds one row of a counted statistics table.
void add_row(VDiskEfficiency& out, const std::map<std::string, std::string>& cells, bool first_table) {
    const auto sizes = small_parts(cells, SIZES_COLUMN);
    if (sizes.size() != 3) {
        throw std::runtime_error("expected three sizes in '" + SIZES_COLUMN + "'");
    }
    // All sizes and items are parsed before the usage cell is looked at, so a bad number fails the
    // page even in a ratio line that would add nothing.
    const std::int64_t idx = page_integer(sizes[0]), inplace = page_integer(sizes[1]), huge = page_integer(sizes[2]);
    std::vector<std::int64_t> items;
    for (const auto& part : small_parts(cells, ITEMS_COLUMN)) {
        items.push_back(page_integer(part));
    }
    std::vector<std::string> usage = small_parts(cells, USAGE_COLUMN);
    if (usage == std::vector<std::string>{"ratio"}) {
        return;  // the ratio line of a table, not a level of its own
    }
    if (usage == std::vector<std::string>{"UNK"}) {
        usage = {"100", "100", "100", "100"};  // nothing known to be garbage
    }
    if (usage.size() != 4) {
        throw std::runtime_error("expected four figures in '" + USAGE_COLUMN + "'");
    }
    // Items are taken from the first counted table only, and only the first figure of the cell is
    // added; the others merely have to be integers. In later tables usage[0] is not read.
    if (first_table) {
        add_to(out.items, items.front());
        add_to(out.comp_items, percent_of(items.front(), usage[0]));
    }
    add_to(out.idx_size, idx);
    add_to(out.inplace_size, inplace);
    add_to(out.huge_size, huge);
    // The index share has no NA case: "NA" here reaches page_fraction and fails as an invalid
    // number.
    add_to(out.comp_idx_size, percent_of(idx, usage[1]));
    // NA stands for no share at all and is accepted only for a size of 0, where nothing is lost by
    // adding nothing. Any other figure adds its percentage: 2000 at "10" adds 200.
    const auto add_compacted = [](std::int64_t size, const std::string& use, std::int64_t& compacted,
                                  const char* what) {
        if (use == "NA") {
            if (size != 0) {
                throw std::runtime_error(std::string("usage NA with a non-zero ") + what + " size " +
                                         std::to_string(size));
            }
            return;
        }
        add_to(compacted, percent_of(size, use));
    };
    add_compacted(inplace, usage[2], out.comp_inplace_size, "in-place");
    add_compacted(huge, usage[3], out.comp_huge_size, "huge");
}

void add_statistics_tables(VDiskEfficiency& out, const std::string& body) {
    static const FencedPattern table_pattern({"<thead><tr>", "</tr></thead><tbody>", "</tbody>"}, "(.*?)",
                                             across_lines());
    static const FencedPattern head_pattern({"<th>", "</th>"}, "(.*?)");
    static const FencedPattern row_pattern({"<tr>", "</tr>"}, "(.*?)", across_lines());
    static const FencedPattern cell_pattern({"<td>", "</td>"}, "(.*?)", across_lines());
    re2::StringPiece page(body);
    // Filled with the two gaps between the three fences: the header cells, then the rows. Both are
    // views into body that shrink as they are consumed.
    re2::StringPiece table[2];
    bool first_table = true;
    while (table_pattern.find_and_consume(&page, table)) {
        auto& [head, rows] = table;
        std::vector<std::string> columns;
        re2::StringPiece column;
        while (head_pattern.find_and_consume(&head, &column)) {
            columns.emplace_back(column);
        }
        const auto has = [&](const std::string& name) {
            return std::find(columns.begin(), columns.end(), name) != columns.end();
        };
        // Skipping leaves first_table as it is, so "first" means the first table with all three
        // columns, not the first on the page.
        if (!has(SIZES_COLUMN) || !has(ITEMS_COLUMN) || !has(USAGE_COLUMN)) {
            continue;
        }
        re2::StringPiece row;
        while (row_pattern.find_and_consume(&rows, &row)) {
            std::map<std::string, std::string> cells;
            re2::StringPiece cell;
            for (std::size_t i = 0; cell_pattern.find_and_consume(&row, &cell); ++i) {
                // Cells are matched to columns by position. Cells beyond the last header are
                // dropped, and a missing one surfaces when small_parts finds no entry for its
                // column.
                if (i < columns.size()) {
                    cells.emplace(columns[i], std::string(cell));
                }
            }
            add_row(out, cells, first_table);
        }
        first_table = false;
    }
}

// Inside the first match of the collapsed section `id`, its first table body.
std::optional<re2::StringPiece> section_body(const std::string& body, const FencedPattern& section_pattern) {
    static const FencedPattern tbody_pattern({"<tbody>", "</tbody>"}, "(.*?)");
    re2::StringPiece section, tbody;
    // Neither this pattern nor the section patterns use across_lines(), so a section broken over
    // several lines counts as absent. The returned view points into body, which must outlive it.
    if (section_pattern.partial_match(body, &section) && tbody_pattern.partial_match(section, &tbody)) {
        return tbody;
    }
    return std::nullopt;
}

using SlotClass = std::pair<std::int64_t, std::int64_t>;  // slot size, slots per chunk

// Adds up the huge heap per slot class. The usage section supplies allocated slots and the state
// section free ones; both are joined on slot size and slots per chunk, so that their sum can be
// turned back into whole chunks.
void add_huge_heap(VDiskEfficiency& out, const std::string& body) {
    static const FencedPattern usage_section({"<div id='hugeheapusageid' class='collapse'>", "</div>"}, "(.*?)");
    static const RE2 usage_row("<tr><td>(\\d+)</td><td>(\\d+)</td><td>(\\d+)</td></tr>");
    static const FencedPattern state_section({"<div id='hugeheapstateid' class='collapse'>", "</div>"}, "(.*?)");
    static const RE2 state_row("<tr><td>(\\d+) / (\\d+)</td><td>(.*?)</td></tr>");
    // Captures the second number of each bracketed pair: "[7 2] [8 1]" makes 3 free slots.
    static const RE2 free_slots("\\[\\d+ (\\d+)]");
    static const RE2 chunk_size_row("<tr><td>ChunkSize</td><td>(\\d+)</td></tr>");

    // slots counts allocated and free slots together, used_slots the allocated ones alone.
    std::map<SlotClass, std::int64_t> slots, used_slots;
    if (auto rows = section_body(body, usage_section)) {
        std::int64_t size = 0, per_chunk = 0, allocated = 0;
        while (RE2::FindAndConsume(&*rows, usage_row, &size, &per_chunk, &allocated)) {
            add_to(out.huge_heap_used, page_product(size, allocated));
            add_to(slots[{size, per_chunk}], allocated);
            add_to(used_slots[{size, per_chunk}], allocated);
        }
    }
    if (auto rows = section_body(body, state_section)) {
        std::int64_t size = 0, per_chunk = 0;
        re2::StringPiece chunks;
        while (RE2::FindAndConsume(&*rows, state_row, &size, &per_chunk, &chunks)) {
            std::int64_t free = 0;
            // Free slots go into slots but not into used_slots, which keeps the defragmented size
            // below free of them.
            while (RE2::FindAndConsume(&chunks, free_slots, &free)) {
                add_to(slots[{size, per_chunk}], free);
                add_to(out.huge_heap_free, page_product(size, free));
            }
        }
    }
    std::int64_t chunk_size = 0;
    // Without a chunk size neither waste nor the defragmented size can be worked out. Both stay 0,
    // the check for whole chunks is skipped, and the used and free totals already added remain.
    if (!RE2::PartialMatch(body, chunk_size_row, &chunk_size)) {
        return;
    }
    for (const auto& [slot_class, count] : slots) {
        const auto [size, per_chunk] = slot_class;
        // Zero is tested first because the remainder would otherwise divide by it. A count that
        // does not fill whole chunks means that the two sections do not agree.
        if (per_chunk == 0 || count % per_chunk != 0) {
            throw std::runtime_error("huge heap slot count " + std::to_string(count) + " of slot size " +
                                     std::to_string(size) + " is not a multiple of " + std::to_string(per_chunk) +
                                     " slots per chunk");
        }
        // Waste is the tail of each chunk that its slots cannot cover. With slots of 30 bytes, 4
        // per chunk and chunks of 128 bytes, 8 slots are 2 chunks that leave 8 bytes each, 16 in
        // all.
        add_to(out.huge_heap_waste, page_product(count / per_chunk, chunk_size - page_product(size, per_chunk)));
        // A class seen only in the state section gets a fresh 0 here and needs no chunk.
        const std::int64_t used = used_slots[slot_class];
        // Rounds up to the fewest chunks that hold the used slots: 5 used at 4 per chunk give (5 +
        // 3) / 4 = 2 chunks, or 256 bytes at 128 each. The sum goes through page_sum because the
        // rounding itself can pass the range.
        add_to(out.huge_heap_defrag, page_product(page_sum(used, per_chunk - 1) / per_chunk, chunk_size));
    }
}

}  // namespace

// A new figure has to be listed here too and the array size raised, or operator+= would leave it
// out while the defaulted comparison still looks at it. The pointers are valid only as long as the
// object.
std::array<std::int64_t*, 12> VDiskEfficiency::fields() {
    return {&idx_size,  &inplace_size, &huge_size,      &comp_idx_size,  &comp_inplace_size, &comp_huge_size,
            &items,     &comp_items,   &huge_heap_used, &huge_heap_free, &huge_heap_waste,   &huge_heap_defrag};
}

std::array<const std::int64_t*, 12> VDiskEfficiency::fields() const {
    // Borrows the list of the other overload so that the order is written once. Nothing is changed
    // through the cast, and callers receive pointers to const.
    auto& self = const_cast<VDiskEfficiency&>(*this);
    const auto mutable_fields = self.fields();
    std::array<const std::int64_t*, 12> out{};
    std::copy(mutable_fields.begin(), mutable_fields.end(), out.begin());
    return out;
}

VDiskEfficiency& VDiskEfficiency::operator+=(const VDiskEfficiency& other) {
    const auto mine = fields();
    const auto theirs = other.fields();
    for (std::size_t i = 0; i < mine.size(); ++i) {
        *mine[i] += *theirs[i];
    }
    return *this;
}

VDiskEfficiency read_vdisk_efficiency_page(const std::string& body) {
    // Comes first, so a page with undecodable bytes fails even when its tables could be read. A
    // decodable page without known tables or sections is no failure: it gives a record of zeros.
    if (!decodes_as_utf8(body)) {
        throw std::runtime_error("page is not UTF-8 text");
    }
    VDiskEfficiency out;
    add_statistics_tables(out, body);
    add_huge_heap(out, body);
    return out;
}

// The node id is left unnamed because host and path already address the page.
std::optional<VDiskEfficiency> parse_vdisk_storage_efficiency(const std::string& host, std::uint32_t /*node_id*/,
                                                              std::uint32_t pdisk_id, std::uint32_t vslot_id) {
    // Built outside the try block because the error line below names it as well.
    const std::string path = vdisk_page_path(pdisk_id, vslot_id);
    try {
        FetchOptions options;
        options.repeat = repeatable();  // a page that only reads
        options.explicit_host = host;
        return read_vdisk_efficiency_page(fetch_raw(path, options));
    } catch (const std::exception& error) {
        // One write per line: workers report from several threads at once.
        // Standard error, so that standard output holds the table alone.
        std::cerr << "Failed to process VDisk " + path + " at host " + host + ": " + error.what() + "\n"
                  << std::flush;
        return std::nullopt;
    }
}

}  // namespace vantel
