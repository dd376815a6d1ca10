/*
 * Reads how many bytes each tablet channel holds on one VDisk, from a JSON endpoint or from an
 * HTML statistics page, and builds the page paths of PDisks and VDisks. parse_vdisk_storage picks
 * the source by connection_params().http; the chosen source function fetches the answer and passes
 * it to a reader that turns it into TabletChannelSample values. The readers throw on data that
 * does not fit, and parse_vdisk_storage turns an exception into one error line and an absent
 * result. One bad row or entry therefore costs the whole VDisk, not just that row.
 */
#include "lib/grouptool/vdisk_storage.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "lib/common/connection_params.h"
#include "lib/transport/fetch.h"
#include "lib/common/ids.h"
#include "lib/grouptool/fenced_pattern.h"
#include "lib/grouptool/page_numbers.h"

namespace vantel {

namespace {

// Integer value of a JSON number or of the decimal text of one.
std::int64_t json_integer(const nlohmann::json& value) {
    // 15 and "15" both give 15; a number with a fraction, such as 1.5, passes neither test and
    // throws.
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_string()) {
        return page_integer(value.get<std::string>());
    }
    throw std::runtime_error("not an integer: " + value.dump());
}

// Ids, channels and sizes are never negative: a node that writes one gets
// a failure, not a figure wrapped round to a huge one.
std::uint64_t json_unsigned(const nlohmann::json& value, const char* what) {
    // Values from 2^63 up must be taken here, because json_integer would squeeze them into a
    // signed type. Negative numbers and numbers written as text go on to the signed path below.
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    const std::int64_t number = json_integer(value);
    if (number < 0) {
        throw std::runtime_error(std::string("negative ") + what + ": " + value.dump());
    }
    return static_cast<std::uint64_t>(number);
}

// One table cell in both of its forms. The channel and size readers prefer the attribute when it
// is there, while tablet_id_of insists that it is absent.
struct StatCell {
    std::optional<std::int64_t> data_text;  // the value of a data-text attribute
    std::string text;                        // the content without <small>
};

// Cuts a row into its cells, left to right. The row is taken by value, so consuming it here does
// not move the caller's view.
std::vector<StatCell> stat_cells(re2::StringPiece row) {
    static const RE2 cell_pattern("(<td[^>]*>)(.*?)</td>", across_lines());
    static const RE2 data_text_pattern(" data-text=\"(\\d+)\"", across_lines());
    std::vector<StatCell> cells;
    std::string open_tag, content;
    while (RE2::FindAndConsume(&row, cell_pattern, &open_tag, &content)) {
        StatCell& cell = cells.emplace_back();
        std::string digits;
        // The pattern takes digits only: an attribute with a sign or without a value leaves
        // data_text absent, and the cell is then read from its text.
        if (RE2::PartialMatch(open_tag, data_text_pattern, &digits)) {
            cell.data_text = page_integer(digits);
        }
        cell.text = strip_small(content);
    }
    return cells;
}

std::int64_t cell_integer(const StatCell& cell) {
    return cell.data_text ? *cell.data_text : page_integer(cell.text);
}

// The id is the text of the link that opens the cell. Consume matches at the start only, so
// anything before the link fails the row, while text after it is ignored.
std::uint64_t tablet_id_of(const StatCell& cell) {
    static const RE2 link_pattern("<a[^>]*>(.*?)</a>", across_lines());
    if (cell.data_text) {
        throw std::runtime_error("no tablet link in the first cell");
    }
    re2::StringPiece text(cell.text);
    std::string id;
    if (!RE2::Consume(&text, link_pattern, &id)) {
        throw std::runtime_error("no tablet link in the first cell: '" + cell.text + "'");
    }
    const std::int64_t number = page_integer(id);
    if (number < 0) {
        throw std::runtime_error("negative tablet id: " + id);
    }
    return static_cast<std::uint64_t>(number);
}

}  // namespace

// Returns the position after the last character and writes no terminator. PDisk 1000 gives
// "actors/pdisks/pdisk000001000".
char* write_pdisk_page_path(char* out, std::uint32_t pdisk_id) {
    constexpr std::string_view prefix = "actors/pdisks/pdisk";
    out = std::copy(prefix.begin(), prefix.end(), out);
    return write_zero_padded(out, pdisk_id, 9);
}

std::string pdisk_page_path(std::uint32_t pdisk_id) {
    char path[kIdTextMax];
    // The returned end pointer closes the range the string is built from, which is why the buffer
    // needs no terminating zero.
    return {path, write_pdisk_page_path(path, pdisk_id)};
}

char* write_vdisk_page_path(char* out, std::uint32_t pdisk_id, std::uint32_t vslot_id) {
    constexpr std::string_view prefix = "actors/vdisks/vdisk";
    out = std::copy(prefix.begin(), prefix.end(), out);
    // Nine is a minimum width: a 32-bit id can have ten digits, so the buffer must allow for ten
    // in both places.
    out = write_zero_padded(out, pdisk_id, 9);
    *out++ = '_';
    return write_zero_padded(out, vslot_id, 9);
}

std::string vdisk_page_path(std::uint32_t pdisk_id, std::uint32_t vslot_id) {
    char path[kIdTextMax];
    return {path, write_vdisk_page_path(path, pdisk_id, vslot_id)};
}

std::string strip_small(std::string_view x) {
    constexpr std::string_view open = "<small>", close = "</small>";
    // The length test ensures that the two removals together never take more than the view holds.
    if (x.starts_with(open) && x.ends_with(close) && x.size() >= open.size() + close.size()) {
        x.remove_prefix(open.size());
        x.remove_suffix(close.size());
    }
    return std::string(x);
}

std::uint64_t size_with_unit(std::string_view text) {
    // "B" comes last: every other unit ends with it too.
    static constexpr std::array<std::pair<std::string_view, double>, 6> units{{
        {"KiB", 1024.0},
        {"MiB", 1048576.0},
        {"GiB", 1073741824.0},
        {"TiB", 1099511627776.0},
        {"PiB", 1125899906842624.0},
        {"B", 1.0},
    }};
    // Built before the loop so that every way to fail reports the whole text, not just the part in
    // front of the unit.
    const std::runtime_error invalid("invalid size '" + std::string(text) + "'");
    for (const auto& [unit, factor] : units) {
        if (text.ends_with(unit)) {
            double number = 0;
            try {
                // For "1.5 KiB" the number part is "1.5 " and the factor 1024, which makes 1536.
                number = page_fraction(text.substr(0, text.size() - unit.size()));
            } catch (const std::runtime_error&) {
                throw invalid;
            }
            // 2^64 is exact as a double: anything from it up has no 64-bit size.
            const double bytes = number * factor;
            // The comparison is negated so that a NaN fails as well. Both tests must come before
            // the cast, which is undefined for a double outside the target range.
            if (number < 0 || !(bytes < 18446744073709551616.0)) {
                throw invalid;
            }
            return static_cast<std::uint64_t>(bytes);
        }
    }
    // Reached when no unit ends the text, as with "12" or an empty string.
    throw invalid;
}

std::vector<TabletChannelSample> read_blobindexstat(const nlohmann::json& answer) {
    if (!answer.is_object() || !answer.contains("stat")) {
        throw std::runtime_error("Error resposne \"" + answer.dump() + "\"");
    }
    std::vector<TabletChannelSample> samples;
    const nlohmann::json& stat = answer["stat"];
    // An answer with "stat" but no tablets is a valid empty result, unlike one without "stat",
    // which is reported as an error.
    if (!stat.is_object() || !stat.contains("tablets")) {
        return samples;
    }
    for (const auto& tablet : stat["tablets"]) {
        const std::uint64_t tablet_id = json_unsigned(tablet.at("tablet_id"), "tablet_id");
        std::uint32_t channel = 0;
        // A channel's number is its position in the array. An entry without data_size still yields
        // a sample of size 0, so the entries after it keep their numbers: sizes 10, none, 30
        // become channels 0, 1 and 2.
        for (const auto& data : tablet.value("channels", nlohmann::json::array())) {
            const std::uint64_t size = data.contains("data_size") ? json_unsigned(data["data_size"], "data_size") : 0;
            samples.push_back({tablet_id, channel++, size});
        }
    }
    return samples;
}

std::vector<TabletChannelSample> read_vdisk_stat_table(const std::string& body) {
    static const FencedPattern tbody_pattern({"<tbody>", "</tbody>"}, "(.*?)", across_lines());
    static const FencedPattern row_pattern({"<tr>", "</tr>"}, "(.*?)", across_lines());
    re2::StringPiece tbody;
    // Only the first table body of the page is read. The views taken from here on point into body,
    // but the samples hold plain numbers and do not depend on it.
    if (!tbody_pattern.partial_match(body, &tbody)) {
        throw std::runtime_error("no table body on the page");
    }
    std::vector<TabletChannelSample> samples;
    re2::StringPiece row;
    while (row_pattern.find_and_consume(&tbody, &row)) {
        const std::vector<StatCell> cells = stat_cells(row);
        // Cells 0, 1 and 3 are used below; the third cell is skipped and further ones are ignored.
        if (cells.size() < 4) {
            throw std::runtime_error("a row has " + std::to_string(cells.size()) + " cells, expected 4 or more");
        }
        TabletChannelSample& sample = samples.emplace_back();
        sample.tablet_id = tablet_id_of(cells[0]);
        const std::int64_t channel = cell_integer(cells[1]);
        // Checked while the value is still 64 bits wide, since the cast would silently drop the
        // upper half.
        if (channel < 0 || channel > std::int64_t{UINT32_MAX}) {
            throw std::runtime_error("channel out of range: " + std::to_string(channel));
        }
        sample.channel = static_cast<std::uint32_t>(channel);
        // The attribute is a plain count of bytes and its pattern admits no sign, so the cast
        // meets no negative value. Without it the text must carry a unit.
        sample.size = cells[3].data_text ? static_cast<std::uint64_t>(*cells[3].data_text) : size_with_unit(cells[3].text);
    }
    return samples;
}

std::vector<TabletChannelSample> parse_vdisk_storage_from_http_api(std::uint32_t node_id, std::uint32_t pdisk_id,
                                                                   std::uint32_t vslot_id) {
    FetchOptions options;
    options.repeat = repeatable();  // a page that only reads
    // No host is set: the VDisk is named by the query alone, node id included.
    options.params = {{"node_id", std::to_string(node_id)},
                      {"pdisk_id", std::to_string(pdisk_id)},
                      {"vslot_id", std::to_string(vslot_id)}};
    return read_blobindexstat(fetch("vdisk/json/blobindexstat", options));
}

std::vector<TabletChannelSample> parse_vdisk_storage_legacy(const std::string& host, std::uint32_t pdisk_id,
                                                            std::uint32_t vslot_id) {
    FetchOptions options;
    options.repeat = repeatable();  // a page that only reads
    options.params = {{"type", "stat"}, {"dbname", "LogoBlobs"}};
    options.explicit_host = host;
    return read_vdisk_stat_table(fetch_raw(vdisk_page_path(pdisk_id, vslot_id), options));
}

// Absent means that the read failed, whereas an empty vector means a VDisk without samples;
// callers can tell the two apart. With the HTTP API host serves only the error line, and on the
// other path node_id is not used.
std::optional<std::vector<TabletChannelSample>> parse_vdisk_storage(const std::string& host, std::uint32_t node_id,
                                                                    std::uint32_t pdisk_id,
                                                                    std::uint32_t vslot_id) {
    try {
        if (connection_params().http) {
            return parse_vdisk_storage_from_http_api(node_id, pdisk_id, vslot_id);
        }
        return parse_vdisk_storage_legacy(host, pdisk_id, vslot_id);
    } catch (const std::exception& error) {
        // One write per line: workers report from several threads at once.
        std::cerr << "Failed to parse VDisk storage at host " + host + " PDiskId# " + std::to_string(pdisk_id) +
                         " VSlotId# " + std::to_string(vslot_id) + " error# " + error.what() + "\n"
                  << std::flush;
        return std::nullopt;
    }
}

}  // namespace vantel
