/*
 * Covers the two sources of per-tablet storage figures, a JSON answer and an HTML stat page, which
 * both end as TabletChannelSample rows of tablet, channel and size. The helpers for paths, <small>
 * tags and sizes with units are tested by themselves first, and the table cases then show the same
 * tag and unit rules applied to cells. Bad input has to end in a std::runtime_error whose text is
 * part of what is tested. Each test builds its own input, so they can run in any order.
 */
#include "lib/grouptool/vdisk_storage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantel {
namespace {

// Both ids are padded with zeros to nine digits, the first argument leading: 1000 becomes
// 000001000 and 7 becomes 000000007.
TEST(VDiskStorage, PagePathHasNineDigitIds) {
    EXPECT_EQ(vdisk_page_path(1000, 7), "actors/vdisks/vdisk000001000_000000007");
}

TEST(VDiskStorage, StripSmallNeedsBothTags) {
    // The tags go only when the text starts with the opening one and ends with the closing one.
    // Otherwise the text comes back unchanged, and a single leading space is enough for that.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<small>12 KiB</small>", "12 KiB"},
        {"<small></small>", ""},
        {"<small>12 KiB", "<small>12 KiB"},
        {"12 KiB</small>", "12 KiB</small>"},
        {" <small>1</small>", " <small>1</small>"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        // The text is streamed into the message because the loop goes on after a failed check, and
        // the line alone would not tell which case it was.
        EXPECT_EQ(strip_small(text), expected) << text;
    }
}

TEST(VDiskStorage, SizeWithUnitTruncatesAfterScaling) {
    // The fraction is cut only after multiplying by the unit: 0.001 KiB is 1.024 bytes and gives
    // 1, where cutting first would give 0. The space before the unit is optional.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"1.5 KiB", 1536},
        {"2 MiB", 2097152},
        {"0.25 GiB", 268435456},
        {"1 TiB", 1099511627776ull},
        {"1 PiB", 1125899906842624ull},
        {"17 B", 17},
        {"1.9 B", 1},            // truncated toward zero
        {"0.001 KiB", 1},        // 1.024 bytes
        {"3KiB", 3072},
        {"16383 PiB", 18445618173802708992ull},  // the largest whole PiB in 64 bits
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(size_with_unit(text), expected) << text;
    }
    // Sizes of 2^64 bytes and more have no 64-bit value.
    for (const std::string text : {"12", "12 kB", "abc KiB", "", "KiB", "-1 KiB", "1.5 KB", "16384 PiB", "1e300 B",
                                   "18446744073709551616 B"}) {
        // A unit is required and only the binary spellings count, so "12", "12 kB" and "1.5 KB"
        // all fail, as do a missing number and a negative one. 16384 PiB is 2^14 * 2^50 = 2^64,
        // one PiB past the largest case accepted above.
        EXPECT_THROW(size_with_unit(text), std::runtime_error) << text;
    }
}

TEST(VDiskStorage, BlobIndexStatNumbersChannelsByPosition) {
    // Ids and sizes may arrive as JSON numbers or as strings of digits, and the first tablet mixes
    // both.
    const auto answer = nlohmann::json::parse(R"({"stat": {"tablets": [
        {"tablet_id": "72075186224037888", "channels": [{"data_size": 10}, {}, {"data_size": "30"}]},
        {"tablet_id": 5, "channels": []},
        {"tablet_id": 6}
    ]}})");
    // The empty object still takes channel 1, with size 0, so the entry after it is channel 2.
    // Tablets whose channel list is empty or absent add no rows.
    const std::vector<TabletChannelSample> expected = {
        {72075186224037888ull, 0, 10}, {72075186224037888ull, 1, 0}, {72075186224037888ull, 2, 30}};
    EXPECT_EQ(read_blobindexstat(answer), expected);
}

TEST(VDiskStorage, BlobIndexStatRefusesNegativeFigures) {
    // The message quotes the offending value as JSON, so the string "-5" keeps its quotation marks
    // while the number -1 has none.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"stat": {"tablets": [{"tablet_id": 1, "channels": [{"data_size": -1}]}]}})", "negative data_size: -1"},
        {R"({"stat": {"tablets": [{"tablet_id": 1, "channels": [{"data_size": "-5"}]}]}})",
         "negative data_size: \"-5\""},
        {R"({"stat": {"tablets": [{"tablet_id": -2, "channels": []}]}})", "negative tablet_id: -2"},
    };
    for (const auto& [answer, error] : cases) {
        try {
            read_blobindexstat(nlohmann::json::parse(answer));
            // Reached only when nothing was thrown. ADD_FAILURE records the failure and lets the
            // remaining cases run, unlike FAIL, which would leave the test.
            ADD_FAILURE() << "no error for " << answer;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), error);
        }
    }
    // The whole unsigned range is a size.
    const auto largest = read_blobindexstat(nlohmann::json::parse(
        R"({"stat": {"tablets": [{"tablet_id": 18446744073709551615, "channels": [{"data_size": 18446744073709551615}]}]}})"));
    // An assertion rather than an expectation, because the next lines index the first element.
    ASSERT_EQ(largest.size(), 1u);
    EXPECT_EQ(largest[0].tablet_id, UINT64_MAX);
    EXPECT_EQ(largest[0].size, UINT64_MAX);
}

// A missing tablet list means no rows, whereas a missing "stat" object is an error, as the next
// test shows.
TEST(VDiskStorage, BlobIndexStatWithoutTabletsIsEmpty) {
    EXPECT_TRUE(read_blobindexstat(nlohmann::json::parse(R"({"stat": {}})")).empty());
}

TEST(VDiskStorage, BlobIndexStatWithoutStatQuotesTheAnswer) {
    try {
        read_blobindexstat(nlohmann::json::parse(R"({"error":"no such vdisk"})"));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The answer is put into the message unescaped, so its own quotation marks stand directly
        // inside the outer pair.
        EXPECT_STREQ(error.what(), R"(Error resposne "{"error":"no such vdisk"}")");
    }
}

// A tablet table as the VDisk's stat page writes it.
std::string stat_page(const std::vector<std::string>& rows) {
    // The header row sits in a thead, outside the body that holds the rows under test.
    std::string page = "<html><body><table><thead><tr><th>TabletId</th><th>Channel</th><th>Blobs</th>"
                       "<th>Size</th></tr></thead>\n<tbody>\n";
    for (const auto& row : rows) {
        page += "<tr>" + row + "</tr>\n";
    }
    // The second table is a decoy: its row for tablet 9 is well formed, so a reader that went past
    // the first table body would return an extra sample.
    return page + "</tbody></table>\n<table><tbody><tr><td><a>9</a></td><td>0</td><td>0</td><td>1 B</td></tr>"
                  "</tbody></table></body></html>";
}

// Rows are told apart by their markup: the id is the link's text, not its href, and text after the
// link is ignored. A data-text attribute also decides the channel, as in the second row, where the
// visible text "two" is no number.
TEST(VDiskStorage, StatTableReadsLinksAttributesAndUnits) {
    const std::string page = stat_page({
        // The attribute wins over whatever the size cell shows.
        R"(<td><a href='../tablets?TabletID=100'>100</a></td><td>0</td><td>3</td><td data-text="4242"><small>about 4 KiB</small></td>)",
        R"(<td><a href="x">100</a> (leader)</td><td data-text="2"><small>two</small></td><td>1</td><td><small>1.5 KiB</small></td>)",
        // Line breaks are ordinary characters inside rows and cells.
        "<td><a href='y'>\n101</a></td>\n<td>1</td><td>0\n</td><td><small>2 MiB</small></td>",
    });
    // 1.5 KiB is 1536 and 2 MiB is 2097152. Samples keep the order of the rows, and tablet 100
    // appears twice because each channel has its own sample.
    const std::vector<TabletChannelSample> expected = {{100, 0, 4242}, {100, 2, 1536}, {101, 1, 2097152}};
    EXPECT_EQ(read_vdisk_stat_table(page), expected);
}

TEST(VDiskStorage, MalformedStatTablesFail) {
    // The error is the beginning of the expected message, not necessarily all of it.
    struct Case {
        std::string page;
        std::string error;
    };
    // Apart from the first page, each case spoils one thing in an otherwise readable row, so the
    // message shows which check fired. 4294967296 is 2^32, the first channel number that no longer
    // fits 32 bits.
    const std::vector<Case> cases = {
        {"<html><table><tr><td>1</td></tr></table></html>", "no table body on the page"},
        {stat_page({"<td><a>1</a></td><td>0</td><td>5 B</td>"}), "a row has 3 cells, expected 4 or more"},
        {stat_page({"<td>1</td><td>0</td><td>0</td><td>5 B</td>"}), "no tablet link in the first cell: '1'"},
        {stat_page({"<td>x <a>1</a></td><td>0</td><td>0</td><td>5 B</td>"}), "no tablet link in the first cell"},
        {stat_page({"<td><a>1</a></td><td>zero</td><td>0</td><td>5 B</td>"}), "invalid integer 'zero'"},
        {stat_page({"<td><a>one</a></td><td>0</td><td>0</td><td>5 B</td>"}), "invalid integer 'one'"},
        {stat_page({"<td><a>1</a></td><td>0</td><td>0</td><td>5 kB</td>"}), "invalid size '5 kB'"},
        // Negative or oversized figures are refused, not wrapped.
        {stat_page({"<td><a>-3</a></td><td>0</td><td>0</td><td>5 B</td>"}), "negative tablet id: -3"},
        {stat_page({"<td><a>1</a></td><td>-1</td><td>0</td><td>5 B</td>"}), "channel out of range: -1"},
        {stat_page({"<td><a>1</a></td><td>4294967296</td><td>0</td><td>5 B</td>"}),
         "channel out of range: 4294967296"},
        {stat_page({"<td><a>1</a></td><td>0</td><td>0</td><td>512</td>"}), "invalid size '512'"},
        {stat_page({"<td><a>1</a></td><td>0</td><td>0</td><td><small>1e30 TiB</small></td>"}),
         "invalid size '1e30 TiB'"},
        // Anything around the <small> tags keeps them, and then it is no size.
        {stat_page({"<td><a>1</a></td><td>0</td><td>0</td><td>\n<small>2 MiB</small></td>"}),
         "invalid size '\n<small>2 MiB</small>'"},
    };
    for (const auto& c : cases) {
        try {
            read_vdisk_stat_table(c.page);
            ADD_FAILURE() << "no error for " << c.page;
        } catch (const std::runtime_error& error) {
            // rfind with position 0 can match only at the start, so a result of 0 means that the
            // message begins with the expected text.
            EXPECT_EQ(std::string(error.what()).rfind(c.error, 0), 0u) << error.what();
        }
    }
}

}  // namespace
}  // namespace vantel
