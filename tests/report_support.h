/*
 * Turns plain lists of groups and slots into the scenario JSON a simulator is started with, and
 * splits captured output into lines for comparison. Nodes and PDisks are never listed by the
 * caller: they follow from the slots that name them. Nothing checks that a slot's group is among
 * the groups given, so a test must keep the two lists consistent.
 */
#pragma once

// Small clusters for the reports built from VDisk pages: every node on its
// own loopback address (127.0.1.N), every slot with the content its test
// gives it (pages, tablets, failures).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/harness/run_process.h"

namespace vantel::testing {

struct ReportGroup {
    std::uint32_t group_id = 0;
    std::string species = "mirror-3";
    std::uint32_t pool_id = 1;  // with box 1; dynamic groups get the derived pool "pool-1-<id>"
};

struct ReportSlot {
    std::uint32_t node_id = 0;
    std::uint32_t pdisk_id = 1;
    std::uint32_t vslot_id = 1000;
    std::uint32_t group_id = 0;
    // Left empty, the slot gets no entry under "nodes".
    nlohmann::json content = nlohmann::json::object();  // per-VDisk scenario keys
};

inline nlohmann::json report_scenario(const std::vector<ReportGroup>& groups, const std::vector<ReportSlot>& slots,
                                      const nlohmann::json& tablets = nullptr) {
    nlohmann::json base{{"Node", nlohmann::json::array()}, {"PDisk", nlohmann::json::array()},
                        {"VSlot", nlohmann::json::array()}, {"Group", nlohmann::json::array()}};
    nlohmann::json nodes = nlohmann::json::object();
    std::set<std::uint32_t> node_ids;
    std::set<std::pair<std::uint32_t, std::uint32_t>> pdisks;
    // Counts through the whole slot list, not per group: after a group of eight slots (0 to 7),
    // the next group's first slot gets 8.
    std::uint32_t domain = 0;
    for (const ReportSlot& slot : slots) {
        // insert() reports true only for a new id, so a node with several slots is written once,
        // in order of first use.
        if (node_ids.insert(slot.node_id).second) {
            base["Node"].push_back({{"NodeId", slot.node_id},
                                    {"HostKey", {{"Fqdn", "127.0.1." + std::to_string(slot.node_id)},
                                                 {"IcPort", 19001}}}});
        }
        // PDisk ids are unique only within a node, hence the pair as key.
        if (pdisks.insert({slot.node_id, slot.pdisk_id}).second) {
            base["PDisk"].push_back({{"NodeId", slot.node_id}, {"PDiskId", slot.pdisk_id},
                                     {"Path", "/dev/disk" + std::to_string(slot.pdisk_id)}, {"BoxId", "1"}});
        }
        base["VSlot"].push_back({{"VSlotId", {{"NodeId", slot.node_id}, {"PDiskId", slot.pdisk_id},
                                              {"VSlotId", slot.vslot_id}}},
                                 {"GroupId", slot.group_id}, {"GroupGeneration", 1}, {"FailDomainIdx", domain++},
                                 {"Status", "READY"}, {"Ready", true}});
        if (!slot.content.empty()) {
            // Keyed by node, then by "pdisk:vslot", as in nodes["7"]["vdisks"]["1:1001"];
            // operator[] creates the missing levels. A repeated slot would overwrite the earlier
            // content.
            nodes[std::to_string(slot.node_id)]["vdisks"]
                 [std::to_string(slot.pdisk_id) + ":" + std::to_string(slot.vslot_id)] = slot.content;
        }
    }
    for (const ReportGroup& group : groups) {
        base["Group"].push_back({{"GroupId", group.group_id}, {"GroupGeneration", 1},
                                 {"ErasureSpecies", group.species}, {"BoxId", "1"},
                                 {"StoragePoolId", std::to_string(group.pool_id)}});
    }
    nlohmann::json scenario{{"base_config", base}, {"nodes", nodes}};
    // Null leaves the key out altogether, while an empty array or object is still written.
    if (!tablets.is_null()) {
        scenario["tablets"] = tablets;
    }
    return scenario;
}

// The lines of a text, each without its line feed.
inline std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // Keeps a last line without a line feed; "a\n\nb" gives "a", "", "b", while "a\n" gives just
    // "a" and empty text no lines.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

}  // namespace vantel::testing
