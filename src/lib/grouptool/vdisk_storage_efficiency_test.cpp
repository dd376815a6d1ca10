#include "lib/grouptool/vdisk_storage_efficiency.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel {
namespace {

const std::vector<std::string> STAT_COLUMNS = {"Level", "Idx / Inplaced / Huge Size",
                                               "Items / WInplData / WHugeData", "Idx% / IdxB% / InplB% / HugeB%"};

// A statistics table; each row gives the sizes, items and usage texts that
// go inside <small> in the named columns.
std::string stat_table(const std::vector<std::string>& columns, const std::vector<std::vector<std::string>>& rows) {
    std::string html = "<table>\n<thead><tr>";
    for (const auto& column : columns) {
        html += "<th>" + column + "</th>";
    }
    html += "</tr></thead><tbody>\n";
    for (const auto& row : rows) {
        html += "<tr><td>level</td>";
        for (const auto& cell : row) {
            html += "<td><small>" + cell + "</small></td>\n";
        }
        html += "</tr>\n";
    }
    return html + "</tbody></table>\n";
}

std::string counted_table(const std::vector<std::vector<std::string>>& rows) { return stat_table(STAT_COLUMNS, rows); }

TEST(VDiskEfficiencyPage, CountedTablesAddUpWithTruncation) {
    const std::string page =
        "<html>" +
        counted_table({
            // 999 x 25 / 100 = 249.75 -> 249; items count in this first table only.
            {"999 / 2000 / 3000", "10 / 5 / 5", "50 / 25 / 10 / 12.5"},
            // Not measured yet: everything counts as useful.
            {"100 / 0 / 7", "3 / 0 / 0", "UNK"},
            // The ratio line is skipped once its numbers have been read.
            {"5 / 5 / 5", "1 / 1 / 1", "ratio"},
        }) +
        counted_table({{"40 / 0 / 0", "4 / 0 / 0", "75 / 50 / NA / NA"}}) +
        // Without the usage column the table does not count.
        stat_table({"Level", "Idx / Inplaced / Huge Size", "Items / WInplData / WHugeData"},
                   {{"1000000 / 1 / 1", "7 / 7 / 7"}}) +
        "</html>";
    VDiskEfficiency expected;
    expected.idx_size = 999 + 100 + 40;
    expected.inplace_size = 2000;
    expected.huge_size = 3000 + 7;
    expected.comp_idx_size = 249 + 100 + 20;
    expected.comp_inplace_size = 200;
    expected.comp_huge_size = 375 + 7;
    expected.items = 10 + 3;
    expected.comp_items = 5 + 3;
    EXPECT_EQ(read_vdisk_efficiency_page(page), expected);
}

TEST(VDiskEfficiencyPage, PageWithoutTablesIsAllZero) {
    EXPECT_EQ(read_vdisk_efficiency_page("<html><body>starting</body></html>"), VDiskEfficiency{});
    EXPECT_EQ(read_vdisk_efficiency_page("<html><body>d\xc3\xa9marrage</body></html>"), VDiskEfficiency{});
}

// Slot classes (100 bytes, 3 per chunk) and (50, 2) in chunks of 400 bytes.
std::string huge_heap(const std::string& state_rows, bool chunk_size = true) {
    std::string html = "<div id='hugeheapusageid' class='collapse'><table><thead><tr><th>s</th></tr></thead><tbody>"
                       "<tr><td>100</td><td>3</td><td>4</td></tr><tr><td>50</td><td>2</td><td>1</td></tr>"
                       "</tbody></table></div>\n"
                       "<div id='hugeheapstateid' class='collapse'><table><tbody>" +
                       state_rows + "</tbody></table></div>\n";
    if (chunk_size) {
        html += "<table><tbody><tr><td>ChunkSize</td><td>400</td></tr></tbody></table>";
    }
    return html;
}

TEST(VDiskEfficiencyPage, HugeHeapGivesWasteAndDefragmentedSize) {
    const std::string page =
        huge_heap("<tr><td>100 / 3</td><td>[7 1] [8 1]</td></tr><tr><td>50 / 2</td><td>[9 1]</td></tr>");
    VDiskEfficiency expected;
    expected.huge_heap_used = 100 * 4 + 50 * 1;
    expected.huge_heap_free = 100 * 2 + 50 * 1;
    // (100, 3): 6 slots = 2 chunks wasting 400 - 300 each; 4 used slots need 2 chunks.
    // (50, 2): 2 slots = 1 chunk wasting 400 - 100; 1 used slot needs 1 chunk.
    expected.huge_heap_waste = 2 * 100 + 1 * 300;
    expected.huge_heap_defrag = 2 * 400 + 1 * 400;
    EXPECT_EQ(read_vdisk_efficiency_page(page), expected);
}

TEST(VDiskEfficiencyPage, HugeHeapWithoutChunkSizeHasNoWaste) {
    // 5 slots of (100, 3) would not fill whole chunks; without a chunk size nobody asks.
    const auto record = read_vdisk_efficiency_page(huge_heap("<tr><td>100 / 3</td><td>[7 1]</td></tr>", false));
    EXPECT_EQ(record.huge_heap_used, 450);
    EXPECT_EQ(record.huge_heap_free, 100);
    EXPECT_EQ(record.huge_heap_waste, 0);
    EXPECT_EQ(record.huge_heap_defrag, 0);
}

TEST(VDiskEfficiencyPage, HugeHeapSectionsSpanOneLineOnly) {
    const std::string page = "<div id='hugeheapusageid' class='collapse'><table><tbody>\n"
                             "<tr><td>100</td><td>3</td><td>4</td></tr></tbody></table></div>";
    EXPECT_EQ(read_vdisk_efficiency_page(page).huge_heap_used, 0);
}

TEST(VDiskEfficiencyPage, MalformedPagesFail) {
    struct Case {
        std::string page;
        std::string error;
    };
    const std::vector<Case> cases = {
        {counted_table({{"1 / 2 / 3", "1", "NA / 1 / 1 / 1"}}), "invalid number 'NA'"},
        {counted_table({{"1 / 2 / 3", "1", "1 / 1 / NA / 1"}}), "usage NA with a non-zero in-place size 2"},
        {counted_table({{"1 / 0 / 3", "1", "1 / 1 / NA / NA"}}), "usage NA with a non-zero huge size 3"},
        {counted_table({{"1 / 2", "1", "1 / 1 / 1 / 1"}}), "expected three sizes"},
        {counted_table({{"1 / x / 3", "1", "1 / 1 / 1 / 1"}}), "invalid integer 'x'"},
        {counted_table({{"1 / 2 / 3", "many", "ratio"}}), "invalid integer 'many'"},
        {counted_table({{"1 / 2 / 3", "1", "1 / 1 / 1"}}), "expected four figures"},
        {counted_table({{"1 / 2 / 3", "1"}}), "row without a 'Idx% / IdxB% / InplB% / HugeB%' cell"},
        {"<thead><tr><th>Idx / Inplaced / Huge Size</th><th>Items / WInplData / WHugeData</th>"
         "<th>Idx% / IdxB% / InplB% / HugeB%</th></tr></thead><tbody><tr><td>1 / 2 / 3</td><td><small>1</small></td>"
         "<td><small>UNK</small></td></tr></tbody>",
         "unexpected 'Idx / Inplaced / Huge Size' cell '1 / 2 / 3'"},
        {counted_table({{"1 / 2\n / 3", "1", "UNK"}}), "unexpected 'Idx / Inplaced / Huge Size' cell"},
        {huge_heap("<tr><td>100 / 3</td><td>[7 1]</td></tr><tr><td>50 / 2</td><td>[9 1]</td></tr>"),
         "huge heap slot count 5 of slot size 100 is not a multiple of 3 slots per chunk"},
        // A page that would count, but with bytes that are no UTF-8 (a lone
        // continuation byte, a cut-off sequence).
        {counted_table({{"1 / 2 / 3", "1", "UNK"}}) + "\x80", "page is not UTF-8 text"},
        {counted_table({{"1 / 2 / 3", "1", "UNK"}}) + "\xc3", "page is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        try {
            read_vdisk_efficiency_page(c.page);
            ADD_FAILURE() << "no error for " << c.page;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
        }
    }
}

// A huge heap with one usage row and one state row, and a chunk size.
std::string huge_heap_of(const std::string& usage_row, const std::string& state_row, const std::string& chunk_size) {
    return "<div id='hugeheapusageid' class='collapse'><table><tbody>" + usage_row +
           "</tbody></table></div>\n<div id='hugeheapstateid' class='collapse'><table><tbody>" + state_row +
           "</tbody></table></div>\n<table><tbody><tr><td>ChunkSize</td><td>" + chunk_size +
           "</td></tr></tbody></table>";
}

// A page may show any number: a figure that leaves the 64-bit range fails
// the page instead of wrapping into a wrong total.
TEST(VDiskEfficiencyPage, FiguresPastTheRangeFail) {
    const std::string max = "9223372036854775807", half = "4611686018427387904";  // 2^63 - 1, 2^62
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"sizes of two levels", counted_table({{half + " / 0 / 0", "1", "UNK"}, {half + " / 0 / 0", "1", "UNK"}})},
        {"items of two levels", counted_table({{"0 / 0 / 0", half, "UNK"}, {"0 / 0 / 0", half, "UNK"}})},
        {"useful share of a size", counted_table({{"1000 / 0 / 0", "1", "1 / 1e300 / 1 / 1"}})},
        {"useful share of the items", counted_table({{"0 / 0 / 0", "1000", "1e19 / 1 / 1 / 1"}})},
        {"used heap", huge_heap_of("<tr><td>" + half + "</td><td>1</td><td>2</td></tr>", "", "1")},
        {"free heap", huge_heap_of("", "<tr><td>" + half + " / 1</td><td>[1 2]</td></tr>", "1")},
        {"slots of a class", huge_heap_of("<tr><td>1</td><td>1</td><td>" + max + "</td></tr>",
                                          "<tr><td>1 / 1</td><td>[1 1]</td></tr>", "1")},
        {"waste", huge_heap_of("<tr><td>1</td><td>1</td><td>" + max + "</td></tr>", "", "3")},
        {"defragmented size", huge_heap_of("<tr><td>1</td><td>1</td><td>" + max + "</td></tr>", "", "2")},
        // 2^62 + 1 slots per chunk, as many allocated: one chunk, whose rounding up passes 2^63.
        {"used chunks rounded up",
         huge_heap_of("<tr><td>0</td><td>4611686018427387905</td><td>4611686018427387905</td></tr>", "", "1")},
    };
    for (const auto& [name, page] : cases) {
        try {
            read_vdisk_efficiency_page(page);
            ADD_FAILURE() << "no error for " << name;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "figures out of range") << name;
        }
    }
    // Right at the edge everything still adds up.
    const auto edge =
        read_vdisk_efficiency_page(huge_heap_of("<tr><td>1</td><td>1</td><td>" + max + "</td></tr>", "", "1"));
    EXPECT_EQ(edge.huge_heap_used, INT64_MAX);
    EXPECT_EQ(edge.huge_heap_waste, 0);
    EXPECT_EQ(edge.huge_heap_defrag, INT64_MAX);
}

}  // namespace
}  // namespace vantel
