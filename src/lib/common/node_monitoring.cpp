#include "lib/common/node_monitoring.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "lib/commands/errors.h"
#include "lib/transport/fetch.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"

namespace vantel {

namespace {

using nlohmann::json;

constexpr std::size_t kNodesPerRequest = 128;
// Where the size of the nodes' reports is known ahead, a request asks for
// no more of them than make an answer about this big: a hundred nodes of
// ten thousand VDisks each would otherwise answer with hundreds of
// megabytes at once, all of it held in memory until it has been read.
constexpr std::size_t kAnswerBytesPerRequest = std::size_t{24} << 20;
constexpr int kTriesPerNode = 5;

// Which of two entries with one key stays: true keeps the stored one.
using KeepStored = std::function<bool(const json& stored, const json& incoming)>;

struct EntityInfo {
    const char* section;
    std::vector<const char*> key_fields;  // one field: the key is that value itself
    KeepStored keep_stored;               // empty: the entity has no merge rule
};

// A generation as a node wrote it, missing or not a number counting as 0.
// Compared by value in whatever form it came: long double holds every
// 64-bit integer exactly, and a negative or fractional number is not
// converted to an unsigned one (where -1 would beat every real generation).
long double number_or_zero(const json& entry, const char* field) {
    const auto it = entry.find(field);
    if (it == entry.end() || !it->is_number()) {
        return 0;
    }
    if (it->is_number_unsigned()) {
        return static_cast<long double>(it->get<std::uint64_t>());
    }
    if (it->is_number_integer()) {
        return static_cast<long double>(it->get<std::int64_t>());
    }
    return it->get<double>();
}

bool keep_larger(const char* field, const json& stored, const json& incoming) {
    return number_or_zero(stored, field) >= number_or_zero(incoming, field);
}

const EntityInfo& entity_info(const std::string& entity) {
    static const std::map<std::string, EntityInfo> entities{
        {"pdiskinfo", {"PDiskStateInfo", {"NodeId", "PDiskId"}, {}}},
        {"sysinfo", {"SystemStateInfo", {"NodeId"}, {}}},
        {"vdiskinfo",
         {"VDiskStateInfo",
          {"NodeId", "PDiskId", "VDiskSlotId"},
          [](const json& stored, const json& incoming) { return keep_larger("GroupGeneration", stored, incoming); }}},
        {"tabletinfo",
         {"TabletStateInfo",
          {"TabletId"},
          [](const json& stored, const json& incoming) { return keep_larger("Generation", stored, incoming); }}},
        {"bsgroupinfo",
         {"BSGroupStateInfo",
          {"GroupID"},
          [](const json& stored, const json& incoming) {
              const auto stored_generation = number_or_zero(stored, "GroupGeneration");
              const auto incoming_generation = number_or_zero(incoming, "GroupGeneration");
              const auto ids = stored.find("VDiskIds");
              const bool stored_has_vdisks = ids != stored.end() && !ids->empty() && !ids->is_null();
              return stored_generation > incoming_generation ||
                     (stored_generation == incoming_generation && stored_has_vdisks);
          }}},
    };
    const auto it = entities.find(entity);
    if (it == entities.end()) {
        throw GeneralError("Unknown monitoring entity " + entity);
    }
    return it->second;
}

json entry_key(const EntityInfo& info, const json& entry) {
    if (info.key_fields.size() == 1) {
        return entry.value(info.key_fields[0], json());
    }
    json key = json::array();
    for (const char* field : info.key_fields) {
        key.push_back(entry.value(field, json()));
    }
    return key;
}

void merge_entry(const std::string& entity, const EntityInfo& info, JsonInfoMap& result, json entry) {
    json key = entry_key(info, entry);
    json* stored = result.find(key);
    if (stored == nullptr) {
        result.insert(std::move(key), std::move(entry));
        return;
    }
    if (!info.keep_stored) {
        std::cerr << "non-callable merge entity=" + entity + " key=" + key.dump() + " item=" + entry.dump() +
                         " prev=" + stored->dump() + "\n"
                  << std::flush;
        *stored = std::move(entry);
        return;
    }
    if (!info.keep_stored(*stored, entry)) {
        *stored = std::move(entry);
    }
}

std::optional<std::uint32_t> parse_node_id(const std::string& text) {
    // Bytes from the network: a character test on a plain char is undefined above 127.
    const auto digit = [](unsigned char c) { return std::isdigit(c) != 0; };
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), digit)) {
        return std::nullopt;
    }
    const auto value = std::stoull(text);
    if (value > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::string join(const std::vector<std::uint32_t>& ids, const char* separator) {
    std::string text;
    for (const auto id : ids) {
        if (!text.empty()) {
            text += separator;
        }
        text += std::to_string(id);
    }
    return text;
}

std::vector<std::uint32_t> all_node_ids() {
    std::vector<std::uint32_t> nodes;
    for (const auto& node : fetch_base_config()->node()) {
        nodes.push_back(node.nodeid());
    }
    return nodes;
}

}  // namespace

std::optional<std::uint64_t> json_id(const json& value, std::uint64_t max) {
    std::uint64_t number = 0;
    if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
        number = value.get<std::uint64_t>();
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    return number <= max ? std::optional(number) : std::nullopt;
}

std::optional<std::uint32_t> json_u32(const json& value) {
    if (!value.is_number()) {
        return std::nullopt;  // the decimal text form is json_id's alone
    }
    const auto number = json_id(value, UINT32_MAX);
    return number ? std::optional(static_cast<std::uint32_t>(*number)) : std::nullopt;
}

std::vector<std::uint32_t> merge_node_reports(const std::string& entity, const nlohmann::ordered_json& answer,
                                              JsonInfoMap& result) {
    const EntityInfo& info = entity_info(entity);
    std::vector<std::uint32_t> reported;
    if (!answer.is_object()) {
        return reported;
    }
    for (const auto& [node_text, report] : answer.items()) {
        const auto node_id = parse_node_id(node_text);
        const auto section = report.is_object() ? report.find(info.section) : report.end();
        if (!node_id || !report.is_object() || section == report.end()) {
            continue;
        }
        reported.push_back(*node_id);
        if (!section->is_array()) {
            continue;
        }
        for (const auto& item : *section) {
            if (!item.is_object()) {
                continue;
            }
            json entry = item;
            entry["NodeId"] = *node_id;  // keys always carry the reporting node
            merge_entry(entity, info, result, std::move(entry));
        }
    }
    return reported;
}

namespace {

// Asks for the entity in batches of nodes, each node until it answers or
// runs out of tries; `read` takes one batch's path and options and returns
// the nodes whose reports it found.
using ReadBatch = std::function<std::vector<std::uint32_t>(const std::string& path, const FetchOptions& options)>;

// `bytes_per_node`: about how much of an answer each node's report takes,
// when that is known.
void fetch_in_batches(const std::string& entity, const std::optional<std::vector<std::uint32_t>>& nodes, int enums,
                      const ReadBatch& read, std::size_t bytes_per_node = 0) {
    const std::size_t nodes_per_request =
        bytes_per_node == 0 ? kNodesPerRequest
                            : std::clamp<std::size_t>(kAnswerBytesPerRequest / bytes_per_node, 1, kNodesPerRequest);
    entity_info(entity);  // an unknown entity fails before any request
    std::map<std::uint32_t, int> tries_left;
    for (const auto node : nodes ? *nodes : all_node_ids()) {
        tries_left.emplace(node, kTriesPerNode);
    }

    std::set<std::uint32_t> missing;
    while (!tries_left.empty()) {
        // Nodes with the most tries left first, then by id.
        std::vector<std::pair<std::uint32_t, int>> order(tries_left.begin(), tries_left.end());
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        std::vector<std::uint32_t> batch;
        for (std::size_t i = 0; i < order.size() && i < nodes_per_request; ++i) {
            batch.push_back(order[i].first);
        }

        FetchOptions options;
        options.repeat = repeatable();  // a page that only reads
        options.params = {{"enums", std::to_string(enums)}, {"merge", "0"}, {"node_id", join(batch, ",")}};
        options.expected_answer_bytes = bytes_per_node * batch.size();
        for (const auto node : read("viewer/json/" + entity, options)) {
            tries_left.erase(node);
        }

        for (const auto node : batch) {
            const auto it = tries_left.find(node);
            if (it != tries_left.end() && --it->second == 0) {
                tries_left.erase(it);
                missing.insert(node);
            }
        }
    }

    if (!missing.empty()) {
        std::cerr << "WARNING: missing NodeId# " + join({missing.begin(), missing.end()}, ", ") + "\n" << std::flush;
    }
}

}  // namespace

JsonInfoMap fetch_json_info(const std::string& entity, const std::optional<std::vector<std::uint32_t>>& nodes,
                            int enums) {
    JsonInfoMap result;
    fetch_in_batches(entity, nodes, enums, [&](const std::string& path, const FetchOptions& options) {
        // Reports are merged in the order the answering node lists them.
        const nlohmann::ordered_json answer = fetch_ordered_json(path, options);
        return merge_node_reports(entity, answer, result);
    });
    return result;
}

VDiskInfoDigest fetch_vdisk_info_digest(const std::vector<std::uint32_t>& nodes, std::size_t expected_slots) {
    // A VDisk's entry takes a few hundred bytes of the answer.
    constexpr std::size_t kBytesPerVDiskEntry = 384;
    VDiskInfoDigest digest;
    const std::size_t bytes_per_node = nodes.empty() ? 0 : expected_slots * kBytesPerVDiskEntry / nodes.size();
    fetch_in_batches(
        "vdiskinfo", nodes, 1,
        [&](const std::string& path, const FetchOptions& options) {
            std::vector<std::uint32_t> reported;
            fetch_and_read(path, options,
                           [&](const std::string& body) { reported = digest_vdisk_info(body, digest); });
            return reported;
        },
        bytes_per_node);
    return digest;
}

OrderedMap<std::uint32_t, std::string> fetch_node_mon_map(const std::optional<std::vector<std::uint32_t>>& nodes) {
    OrderedMap<std::uint32_t, std::string> map;
    for (const auto& [key, entry] : fetch_json_info("sysinfo", nodes)) {
        const auto node_id = json_u32(key);
        const auto endpoints = entry.find("Endpoints");
        if (!node_id || endpoints == entry.end() || !endpoints->is_array()) {
            continue;
        }
        for (const auto& endpoint : *endpoints) {
            if (endpoint.is_object() && endpoint.value("Name", json()) == "http-mon") {
                map.insert_or_assign(*node_id, entry.value("Host", std::string()) +
                                                   endpoint.value("Address", std::string()));
            }
        }
    }
    return map;
}

namespace {

// "[G:_:R:D:V]" for a text "[G:N:R:D:V]" whose generation N is a number.
std::optional<std::string> any_generation_form(const std::string& text) {
    const std::size_t first = text.find(':');
    const std::size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos || second == first + 1 || text.front() != '[') {
        return std::nullopt;
    }
    for (std::size_t i = first + 1; i < second; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
    }
    return text.substr(0, first + 1) + "_" + text.substr(second);
}

}  // namespace

std::vector<NSorvanBlobStorage::TBaseConfig::TVSlot> get_vslots_by_vdisk_ids(
    const NSorvanBlobStorage::TBaseConfig& base, const std::vector<std::string>& vdisk_ids) {
    std::vector<std::string> pieces;
    for (const auto& text : vdisk_ids) {
        std::istringstream words(text);
        std::string piece;
        while (words >> piece) {
            pieces.push_back(piece);
        }
    }
    const auto texts_of = [](const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
        return std::vector<std::string>{vdisk_id_text_any_generation(vslot), vdisk_id_text(get_vdisk_id(vslot))};
    };
    const auto found = find_vslots_by_id_texts(base, pieces, texts_of, false);
    std::vector<NSorvanBlobStorage::TBaseConfig::TVSlot> vslots;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (found[i] == nullptr) {
            GeneralError error("VDisk with id " + pieces[i] + " not found");
            // An id of an older (or a future) generation of a VDisk that
            // exists: name it as it stands now.
            if (const auto open = any_generation_form(pieces[i])) {
                if (const auto now = find_vslots_by_id_texts(base, {*open}, texts_of, false); now[0] != nullptr) {
                    error.hint = "the VDisk is " + vdisk_id_text(get_vdisk_id(*now[0])) + " in its present generation; " +
                                 *open + " names it in any generation";
                }
            }
            throw error;
        }
        vslots.push_back(*found[i]);
    }
    return vslots;
}

std::set<std::uint32_t> filter_healthy_groups(
    const std::set<std::uint32_t>& group_ids, const OrderedMap<std::uint32_t, std::string>& /*node_mon_map*/,
    const NSorvanBlobStorage::TBaseConfig& base, const VSlotRecords& vslot_records) {
    // The few slots that are not READY are picked out in one pass over the
    // records, which lie in order: a group's members are then told by
    // their addresses alone, without reading each member's record.
    absl::flat_hash_set<const NSorvanBlobStorage::TBaseConfig::TVSlot*> not_ready;
    for (const auto* vslot : vslot_records.distinct) {
        if (vslot->status() != "READY") {
            not_ready.insert(vslot);
        }
    }
    // Groups whose every VDisk the controller sees READY, with the number of
    // VDisks that still have to be confirmed by their nodes.
    absl::flat_hash_map<std::uint32_t, std::size_t> pending;
    std::vector<const NSorvanBlobStorage::TBaseConfig::TVSlot*> vslots;
    for (const auto& group : base.group()) {
        if (!group_ids.contains(group.groupid())) {
            continue;
        }
        vslot_records_of_group(group, vslot_records.find, vslots);
        if (std::none_of(vslots.begin(), vslots.end(), [&](const auto* vslot) { return not_ready.contains(vslot); })) {
            pending[group.groupid()] = vslots.size();
        }
    }

    // Those groups' slots by node, each with the placement its node must
    // report: group, fail realm, fail domain and VDisk index.
    using Placement = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
    using NodeSlots = std::vector<std::pair<std::tuple<std::uint32_t, std::uint32_t>, Placement>>;
    absl::flat_hash_map<std::uint32_t, NodeSlots> slots_by_node;
    std::size_t slots = 0;
    for (const auto* vslot : vslot_records.distinct) {
        if (pending.contains(vslot->groupid())) {
            const auto& id = vslot->vslotid();
            slots_by_node[id.nodeid()].emplace_back(
                std::tuple{id.pdiskid(), id.vslotid()},
                Placement{vslot->groupid(), vslot->failrealmidx(), vslot->faildomainidx(), vslot->vdiskidx()});
            ++slots;
        }
    }

    if (slots != 0) {
        std::vector<std::uint32_t> nodes;
        nodes.reserve(slots_by_node.size());
        for (const auto& [node, node_slots] : slots_by_node) {
            nodes.push_back(node);
        }
        std::sort(nodes.begin(), nodes.end());
        // A merged answer of a big cluster holds a million entries: read
        // into one small record each, not a document. Each slot is
        // confirmed by its node's entry when that reports it working in
        // the placement the controller gave it; node by node, so that the
        // lookups of one node's slots stay within its entries.
        const VDiskInfoDigest digest = fetch_vdisk_info_digest(nodes, slots);
        for (const std::uint32_t node : nodes) {
            const NodeVDiskInfo* entries = digest.entries_of(node);
            if (entries == nullptr) {
                continue;
            }
            for (const auto& [slot, placement] : slots_by_node.at(node)) {
                const auto found = entries->find(slot);
                if (found == entries->end() || !found->second.working) {
                    continue;
                }
                const auto& [reported_node, pdisk, vslot, group, ring, domain, vdisk] = *found->second.working;
                if (std::tie(group, ring, domain, vdisk) == placement) {
                    --pending.find(group)->second;  // a slot of a pending group
                }
            }
        }
    }

    std::vector<std::uint32_t> healthy;
    for (const auto& [group, count] : pending) {
        if (count == 0) {
            healthy.push_back(group);
        }
    }
    std::sort(healthy.begin(), healthy.end());
    return {healthy.begin(), healthy.end()};
}

}  // namespace vantel
