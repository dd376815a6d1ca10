/*
 * Carries tablet sizes between memory, the JSON cache file and the report's rows. cache_text
 * writes one entry per stored size, and read_cache gathers entries with equal keys into one vector
 * again, so a written cache reads back as the same samples. usage_rows then folds each vector into
 * a single figure with the help of the group's slot count, which is why a cache whose samples name
 * a group without that count is refused on reading.
 */
#include "lib/grouptool/tablet_usage.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "lib/common/ids.h"
#include "lib/common/replacing_file.h"
#include "lib/grouptool/page_numbers.h"

namespace vantel {

namespace {

// Call it straight after the failing call, while errno still holds the reason.
std::runtime_error system_error(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void write_all(int fd, const std::string& text) {
    // One write may take only part of the text, so the loop goes on from the first byte not yet
    // written.
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        // A signal came before any byte was written; the same range is tried again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw system_error("write");
        }
        written += static_cast<std::size_t>(n);
    }
}

// The cache's numbers as the tool writes them: unsigned and within their
// field. A file edited or damaged otherwise is refused (and fetched again),
// never read as the figures of another group or tablet.
std::uint64_t cache_number(const nlohmann::json& value, std::uint64_t max = UINT64_MAX) {
    // The parser keeps -1 as a signed integer and 7.5 as a float, so both fail the first test,
    // before get could convert them.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        throw std::runtime_error("not a number of the cache: " + value.dump());
    }
    return value.get<std::uint64_t>();
}

std::uint32_t cache_id(const nlohmann::json& value) { return static_cast<std::uint32_t>(cache_number(value, UINT32_MAX)); }

}  // namespace

TabletUsage read_cache(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw system_error("cannot open " + path);
    }
    const nlohmann::json doc = nlohmann::json::parse(in);
    TabletUsage usage;
    for (const auto& [group_id, slots] : doc.at("group_sizes_map").items()) {
        // JSON keys are texts, hence the parsing. The range is checked before the cast, which
        // would turn 4294967301 into 5.
        const std::int64_t id = page_integer(group_id);
        if (id < 0 || id > UINT32_MAX) {
            throw std::runtime_error("not a group id of the cache: " + group_id);
        }
        usage.group_sizes[static_cast<std::uint32_t>(id)] = cache_id(slots);
    }
    for (const auto& item : doc.at("sizes")) {
        SampleKey key{.tablet_id = cache_number(item.at("tablet_id")),
                      .channel = cache_id(item.at("tablet_channel")),
                      .group_id = cache_id(item.at("group_id")),
                      .tablet_type = item.at("tablet_type").get<std::string>(),
                      .pool_name = std::nullopt};
        // Only an explicit null means no pool; at() throws when the member is missing.
        if (const auto& pool = item.at("sp_name"); !pool.is_null()) {
            key.pool_name = pool.get<std::string>();
        }
        if (!usage.group_sizes.contains(key.group_id)) {
            // Without the group's slot count no Size can be worked out.
            throw std::runtime_error("group " + std::to_string(key.group_id) + " has no size");
        }
        usage.samples[std::move(key)].push_back(cache_number(item.at("size")));
    }
    return usage;
}

std::string cache_text(const TabletUsage& usage) {
    // Insertion order is the written order: every object is filled with its
    // members already sorted.
    nlohmann::ordered_json group_sizes = nlohmann::ordered_json::object();
    for (const auto& [group_id, slots] : usage.group_sizes) {
        group_sizes[std::to_string(group_id)] = slots;
    }
    nlohmann::ordered_json sizes = nlohmann::ordered_json::array();
    for (const auto& [key, values] : usage.samples) {
        for (const std::uint64_t size : values) {
            nlohmann::ordered_json item;
            item["group_id"] = key.group_id;
            item["size"] = size;
            item["sp_name"] = key.pool_name ? nlohmann::ordered_json(*key.pool_name) : nlohmann::ordered_json();
            item["tablet_channel"] = key.channel;
            item["tablet_id"] = key.tablet_id;
            item["tablet_type"] = key.tablet_type;
            sizes.push_back(std::move(item));
        }
    }
    nlohmann::ordered_json doc;
    doc["group_sizes_map"] = std::move(group_sizes);
    doc["sizes"] = std::move(sizes);
    return doc.dump(2, ' ', true);
}

void write_cache(const std::string& path, const TabletUsage& usage) {
    // The text is complete before the file is touched, so a failure to build it leaves the old
    // cache in place.
    const std::string text = cache_text(usage);
    // Never a rename over a device or a pipe.
    if (!ReplacingFile::suits(path)) {
        throw std::runtime_error(path + " is not a regular file");
    }
    ReplacingFile file(path);
    // An exception here skips commit(), so an incomplete text does not take the place of the old
    // cache.
    write_all(::fileno(file.file()), text);
    file.commit();
}

table::Rows usage_rows(const TabletUsage& usage) {
    table::Rows rows;
    rows.reserve(usage.samples.size());
    for (const auto& [key, sizes] : usage.samples) {
        // 64-bit sizes added up and multiplied by the slots can pass 64 bits before the division
        // brings them down.
        unsigned __int128 sum = 0;
        for (const std::uint64_t size : sizes) {
            sum += size;
        }
        // at() throws for a group without a slot count.
        const auto slots = usage.group_sizes.at(key.group_id);
        const bool dynamic = is_dynamic_group(key.group_id);
        table::Row& row = rows.emplace_back();
        row.entries.reserve(7);
        row.entries.emplace_back("TabletId", key.tablet_id);
        row.entries.emplace_back("TabletType", key.tablet_type);
        row.entries.emplace_back("TabletChannel", key.channel);
        // A static group shows the text "None", while a dynamic group whose pool is unknown gets
        // an empty cell.
        row.entries.emplace_back("StoragePool", !dynamic         ? table::Cell("None")
                                                : key.pool_name ? table::Cell(*key.pool_name)
                                                                : table::Cell());
        row.entries.emplace_back("GroupId", key.group_id);
        row.entries.emplace_back("GroupType", dynamic ? "dynamic" : "static");
        // Multiplying first rounds only once: sizes 1 and 2 with 8 slots give 3 x 8 / 2 = 12,
        // where dividing first would give 8. A key must hold at least one size, or this divides by
        // zero.
        row.entries.emplace_back("Size", static_cast<std::uint64_t>(sum * slots / sizes.size()));
    }
    return rows;
}

}  // namespace vantel
