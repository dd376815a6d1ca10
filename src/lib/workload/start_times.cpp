/*
 * Asks every node that hosts a PDisk for its own start time, one request after another, and gives
 * up on the whole map at the first unreadable answer, so a caller never gets a partial one.
 */
#include "lib/workload/start_times.h"

#include <set>
#include <string>

namespace vantel {

std::vector<std::uint32_t> storage_nodes(const NSorvanBlobStorage::TBaseConfig& base) {
    // The set sorts and removes duplicates: PDisks on nodes 3, 1, 3 give {1, 3}, one request per
    // node.
    std::set<std::uint32_t> nodes;
    for (const auto& pdisk : base.pdisk()) {
        nodes.insert(pdisk.nodeid());
    }
    return {nodes.begin(), nodes.end()};
}

std::optional<std::int64_t> start_time_of(const JsonInfoMap& sysinfo) {
    if (sysinfo.size() != 1) {
        return std::nullopt;
    }
    const nlohmann::json& entry = sysinfo.begin()->second;
    const auto it = entry.find("StartTime");
    if (it == entry.end()) {
        return std::nullopt;
    }
    if (it->is_number_integer()) {
        return it->get<std::int64_t>();
    }
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        try {
            std::size_t used = 0;
            const std::int64_t value = std::stoll(text, &used);
            // The whole text has to be the number: "17x" stops at 2 of 3 characters and is
            // refused. Empty or overflowing text makes stoll throw and ends as absent too.
            if (used == text.size()) {
                return value;
            }
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

std::optional<std::map<std::uint32_t, std::int64_t>> fetch_start_time_map(
    const NSorvanBlobStorage::TBaseConfig& base) {
    std::map<std::uint32_t, std::int64_t> start_times;
    for (const std::uint32_t node_id : storage_nodes(base)) {
        const auto start = start_time_of(fetch_json_info("sysinfo", std::vector<std::uint32_t>{node_id}));
        if (!start) {
            return std::nullopt;
        }
        start_times[node_id] = *start;
    }
    return start_times;
}

}  // namespace vantel
