/*
 * Copies a running cluster into a ClusterState, reading it through a CaptureTransport. The
 * controller's configuration comes first, because its nodes and slots decide what is asked next.
 * ReportReader then fetches four kinds of node reports in batches, and the take_ functions fold
 * them into the state, partly as differences from the configuration. VDisk pages, if wanted, are
 * read by several threads using the monitoring ports found in the system reports. A bad controller
 * answer ends the capture with an exception, while silent nodes and unread VDisk pages become
 * warnings.
 */
#include "sim/capture.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "sim/host_map.h"
#include "sim/terminal_text.h"

namespace sim {

namespace NB = NSorvanBlobStorage;
using nlohmann::json;

namespace {

constexpr uint64_t kEveryBox = ~uint64_t(0);

// Ids 3, 1 and 2 give "3,1,2"; an empty list gives an empty string.
std::string joined(const std::vector<uint32_t>& ids) {
    std::string out;
    for (uint32_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

// A number a report writes as a number or as its decimal text.
std::optional<uint64_t> number_of(const json& value) {
    // Negative numbers, fractions and other types give no value, so callers can tell an unreadable
    // number from zero.
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        uint64_t out = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        // from_chars stops at the first character that is no digit and still reports success, so
        // "12x" would pass as 12 without the check of the end. Text too large for 64 bits fails
        // through ec.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return out;
    }
    return std::nullopt;
}

// A boolean member; anything else (absent, another type) is false.
bool flag_of(const json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// An absent member and one that is not a string both give no value, which keeps them apart from an
// empty text.
std::optional<std::string> text_of(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Each node's section of one viewer entity, asked in batches as vantel asks.
struct NodeReports {
    std::map<uint32_t, json> sections;  // NodeId -> the section's list
    std::vector<uint32_t> missing;      // never reported the section
};

// One reader serves all entities, so that its progress counts run on over the whole capture.
class ReportReader {
public:
    // The total is first set to the batches needed if no node has to be asked again, rounding up
    // per entity. If a batch held 10 nodes, 25 nodes would take 3 batches, and four entities 12.
    ReportReader(CaptureTransport& transport, CaptureProgress* progress, size_t entities, size_t nodes)
        : transport_(transport), progress_(progress),
          total_(entities * ((nodes + kCaptureBatchNodes - 1) / kCaptureBatchNodes)) {}

    // Asks until each node has either reported the section or used up its tries, so each node ends
    // in exactly one of sections and missing. The loop ends because each node in a batch leaves
    // tries or loses a try. kCaptureNodeTries must be at least 1, since a node is given up when
    // its count reaches exactly zero.
    NodeReports read(const std::string& entity, const char* section, const std::vector<uint32_t>& nodes) {
        NodeReports out;
        std::map<uint32_t, int> tries;
        for (uint32_t node : nodes) tries[node] = kCaptureNodeTries;
        while (!tries.empty()) {
            // Negating the tries left sorts the nodes with the most tries first, and equal ones by
            // id. With nodes 1 and 2 at two tries and node 3 at three, the order is 3, 1, 2. Nodes
            // that stayed silent thus wait until the others have been asked.
            std::vector<std::pair<int, uint32_t>> order;
            for (const auto& [node, left] : tries) order.emplace_back(-left, node);
            std::sort(order.begin(), order.end());
            if (order.size() > kCaptureBatchNodes) order.resize(kCaptureBatchNodes);
            std::vector<uint32_t> batch;
            for (const auto& item : order) batch.push_back(item.second);

            // Names no host, since the node_id list says which nodes the answer should cover. The
            // loop below expects an object keyed by node id.
            const std::string body = transport_.get(
                std::nullopt, 0, "viewer/json/" + entity,
                {{"enums", "1"}, {"merge", "0"}, {"node_id", joined(batch)}});
            // Parsing without exceptions turns a broken body into a value that is no object. The
            // batch then counts as unanswered and each of its nodes loses one try.
            json answer = json::parse(body, nullptr, false);
            if (answer.is_object()) {
                for (auto& [id_text, report] : answer.items()) {
                    uint32_t id = 0;
                    auto [end, ec] = std::from_chars(id_text.data(), id_text.data() + id_text.size(), id);
                    if (ec != std::errc() || end != id_text.data() + id_text.size()) continue;
                    // A report without the section does not count as an answer, so the node is
                    // asked again.
                    if (!report.is_object() || !report.contains(section) || !report[section].is_array()) continue;
                    // erase returns 0 for a node that is not waiting, whether never asked for or
                    // already read. This keeps unrequested nodes out and lets the first report
                    // stand.
                    if (!tries.erase(id)) continue;
                    out.sections[id] = std::move(report[section]);
                }
            }
            // Nodes of this batch that are still waiting gave no usable report.
            for (uint32_t node : batch) {
                auto it = tries.find(node);
                if (it == tries.end()) continue;
                if (--it->second == 0) {
                    out.missing.push_back(node);
                    tries.erase(it);
                }
            }
            ++done_;
            // Repeated batches can exceed the first estimate, so the total grows along: after 12
            // planned batches, a thirteenth is shown as 13 of 13.
            total_ = std::max(total_, done_);
            if (progress_) progress_->batches(done_, total_);
        }
        std::sort(out.missing.begin(), out.missing.end());
        return out;
    }

private:
    CaptureTransport& transport_;
    CaptureProgress* progress_;
    size_t done_ = 0;
    size_t total_;
};

using SlotTuple = std::tuple<uint32_t, uint32_t, uint32_t>;

SlotTuple tuple_of(const NB::TVSlotId& id) { return {id.nodeid(), id.pdiskid(), id.vslotid()}; }

void take_system_reports(const NodeReports& reports, ClusterState& state, std::map<uint32_t, int>& mon_ports) {
    for (const auto& [node, entries] : reports.sections) {
        for (const auto& entry : entries) {
            if (!entry.is_object()) continue;
            if (auto start = entry.find("StartTime"); start != entry.end())
                if (auto value = number_of(*start)) state.nodes[node].start_time = *value;
            for (const auto& endpoint : entry.value("Endpoints", json::array())) {
                // An endpoint without a name compares unequal as well and is skipped.
                if (!endpoint.is_object() || text_of(endpoint, "Name") != "http-mon") continue;
                const auto address = text_of(endpoint, "Address").value_or("");
                int port = 0;
                // Accepts only a colon and a port from 1 to 65535, such as ":8765". For anything
                // else the node gets no entry in mon_ports, and its VDisk pages are asked on the
                // default port.
                if (address.size() > 1 && address[0] == ':') {
                    auto [end, ec] = std::from_chars(address.data() + 1, address.data() + address.size(), port);
                    if (ec == std::errc() && end == address.data() + address.size() && port > 0 && port < 65536)
                        mon_ports[node] = port;
                }
            }
        }
    }
}

// The node is taken from the key of the section, so an entry needs only its PDiskId and State to
// be used.
void take_pdisk_reports(const NodeReports& reports, ClusterState& state) {
    for (const auto& [node, entries] : reports.sections) {
        for (const auto& entry : entries) {
            if (!entry.is_object()) continue;
            const auto pdisk = number_of(entry.value("PDiskId", json()));
            const auto pdisk_state = text_of(entry, "State");
            // "Normal" is what a PDisk reports when the scenario says nothing.
            if (pdisk && pdisk_state && *pdisk_state != "Normal")
                state.nodes[node].pdisk_states[static_cast<uint32_t>(*pdisk)] = *pdisk_state;
        }
    }
}

// What each slot reports, kept only where it differs from what the copy
// derives from the slot's configuration.
void take_vdisk_reports(const NodeReports& reports, ClusterState& state) {
    // The pointers refer into state.base, whose slots must not be added or removed while this map
    // is in use.
    std::map<SlotTuple, const NB::TBaseConfig::TVSlot*> slots;
    for (const auto& slot : state.base.vslot()) slots[tuple_of(slot.vslotid())] = &slot;
    for (const auto& [node, entries] : reports.sections) {
        std::map<SlotTuple, const json*> newest;
        for (const auto& entry : entries) {
            if (!entry.is_object() || flag_of(entry, "DonorMode")) continue;
            const auto pdisk = number_of(entry.value("PDiskId", json()));
            const auto vslot = number_of(entry.value("VDiskSlotId", json()));
            if (!pdisk || !vslot) continue;
            const SlotTuple key{node, static_cast<uint32_t>(*pdisk), static_cast<uint32_t>(*vslot)};
            // A new key starts as a null pointer, which the first entry replaces. After that only
            // a higher generation wins, and an absent one counts as 0: of generations 3, 5 and 5,
            // the second entry is kept.
            auto& kept = newest[key];
            const auto generation = [](const json* e) { return number_of(e->value("GroupGeneration", json())).value_or(0); };
            if (!kept || generation(&entry) > generation(kept)) kept = &entry;
        }
        for (const auto& [key, entry] : newest) {
            auto slot = slots.find(key);
            // A reported slot that the controller's configuration does not know is dropped.
            if (slot == slots.end()) continue;
            // The null argument stands for a slot without any runtime report, so this is what the
            // configuration alone would give.
            const EffectiveVDisk derived = effective_vdisk(*slot->second, nullptr);
            VDiskRuntime runtime;
            if (auto vdisk_state = text_of(*entry, "VDiskState"); vdisk_state && *vdisk_state != derived.vdisk_state)
                runtime.vdisk_state = *vdisk_state;
            if (auto replicated = entry->find("Replicated");
                replicated != entry->end() && replicated->is_boolean() && replicated->get<bool>() != derived.replicated)
                runtime.replicated = replicated->get<bool>();
            if (auto generation = number_of(entry->value("GroupGeneration", json()));
                generation && *generation != derived.group_generation)
                runtime.group_generation = static_cast<uint32_t>(*generation);
            if (runtime.vdisk_state || runtime.replicated || runtime.group_generation)
                state.nodes[node].vdisks[{std::get<1>(key), std::get<2>(key)}] = runtime;
        }
    }
}

// Several nodes may report the same tablet; the highest generation wins and the first report wins
// a tie. If node 1 reports generation 4 and node 3 generation 5, node 3's report is kept along
// with its node id. order remembers when each id was first seen, so the result follows the reports
// and not the sorted map.
void take_tablet_reports(const NodeReports& reports, ClusterState& state) {
    std::map<uint64_t, Tablet> newest;
    std::vector<uint64_t> order;
    for (const auto& [node, entries] : reports.sections) {
        for (const auto& entry : entries) {
            if (!entry.is_object()) continue;
            const auto id = number_of(entry.value("TabletId", json()));
            if (!id) continue;
            Tablet tablet;
            tablet.tablet_id = *id;
            tablet.type = text_of(entry, "Type").value_or("");
            tablet.state = text_of(entry, "State").value_or("");
            tablet.leader = flag_of(entry, "Leader");
            tablet.generation = static_cast<uint32_t>(number_of(entry.value("Generation", json())).value_or(0));
            tablet.node_id = node;
            auto it = newest.find(*id);
            if (it == newest.end()) {
                order.push_back(*id);
                newest.emplace(*id, tablet);
            } else if (tablet.generation > it->second.generation) {
                it->second = tablet;
            }
        }
    }
    for (uint64_t id : order) state.tablets.push_back(newest.at(id));
}

// "stat"."tablets" of a blobindexstat answer, as the scenario keeps it.
std::optional<std::vector<TabletChannels>> tablets_of_index(const std::string& body) {
    json answer = json::parse(body, nullptr, false);
    // No value means an unreadable index, whereas a "stat" without "tablets" gives an empty list.
    // One tablet without a readable id rejects the whole answer, so no partial list is kept.
    if (!answer.is_object() || !answer.contains("stat") || !answer["stat"].is_object()) return std::nullopt;
    std::vector<TabletChannels> out;
    for (const auto& tablet : answer["stat"].value("tablets", json::array())) {
        if (!tablet.is_object()) return std::nullopt;
        const auto id = number_of(tablet.value("tablet_id", json()));
        if (!id) return std::nullopt;
        TabletChannels& channels = out.emplace_back();
        channels.tablet_id = *id;
        // Pushes one size per channel, with 0 for an unreadable one, so positions still match the
        // channels: sizes "5", null and 7 become 5, 0 and 7.
        for (const auto& channel : tablet.value("channels", json::array()))
            channels.channel_sizes.push_back(
                channel.is_object() ? number_of(channel.value("data_size", json(0))).value_or(0) : 0);
    }
    return out;
}

struct VDiskWork {
    uint32_t node = 0, pdisk = 0, vslot = 0;
};

// Reads every VDisk's pages (its own page, its LogoBlobs statistics and its
// blob index statistics), one host's VDisks after another on each of a
// bounded number of workers.
void read_vdisk_pages(CaptureTransport& transport, ClusterState& state, const std::map<uint32_t, int>& mon_ports,
                      int default_mon_port, CaptureProgress* progress, std::ostream& warnings) {
    std::map<uint32_t, std::string> host_of;
    for (const auto& node : state.base.node()) host_of.emplace(node.nodeid(), node.hostkey().fqdn());
    // Grouping by host and port gives each address to a single worker, which asks it for one page
    // at a time. Slots of nodes without a host name are left out here and from the total.
    std::map<std::pair<std::string, int>, std::vector<VDiskWork>> by_host;
    size_t total = 0;
    for (const auto& slot : state.base.vslot()) {
        const auto& id = slot.vslotid();
        auto host = host_of.find(id.nodeid());
        if (host == host_of.end() || host->second.empty()) continue;
        auto port = mon_ports.find(id.nodeid());
        by_host[{host->second, port == mon_ports.end() ? default_mon_port : port->second}].push_back(
            {id.nodeid(), id.pdiskid(), id.vslotid()});
        ++total;
    }
    std::vector<std::pair<std::pair<std::string, int>, std::vector<VDiskWork>>> hosts(by_host.begin(), by_host.end());

    // Guards state.nodes, done, problems and the progress calls, which the workers share.
    std::mutex mutex;
    std::atomic<size_t> next_host{0};
    size_t done = 0;
    std::vector<std::string> problems;
    auto worker = [&] {
        // The atomic counter hands each index to exactly one worker, and a worker ends once the
        // indexes run past the list.
        for (size_t index; (index = next_host++) < hosts.size();) {
            const auto& [address, work] = hosts[index];
            bool reachable = true;
            for (const VDiskWork& vdisk : work) {
                VDiskContent content;
                bool keep = false;
                if (reachable) {
                    char path[64];
                    // PDisk 1 with slot 1000 gives "actors/vdisks/vdisk000000001_000001000".
                    std::snprintf(path, sizeof path, "actors/vdisks/vdisk%09u_%09u", vdisk.pdisk, vdisk.vslot);
                    // Errors have to be caught inside the worker, because an exception that leaves
                    // a thread's function ends the process.
                    try {
                        content.efficiency_page = transport.get(address.first, address.second, path, {});
                        content.stat_page = transport.get(address.first, address.second, path,
                                                          {{"type", "stat"}, {"dbname", "LogoBlobs"}});
                        const std::string index_body = transport.get(
                            address.first, address.second, "vdisk/json/blobindexstat",
                            {{"node_id", std::to_string(vdisk.node)}, {"pdisk_id", std::to_string(vdisk.pdisk)},
                             {"vslot_id", std::to_string(vdisk.vslot)}});
                        content.tablets = tablets_of_index(index_body);
                        // Set only after all three requests have succeeded, so the content is
                        // never kept half read.
                        keep = true;
                    } catch (const PageRefused& e) {
                        // A node that fails on this VDisk's pages fails on them in the copy
                        // too; one that does not know the VDisk leaves its pages to the copy.
                        content = VDiskContent{};
                        // A 503 is kept as a failing page, while a 404 stores nothing and is
                        // reported as a warning. Either way the host still counts as reachable and
                        // its next VDisk is asked.
                        content.pages_fail = e.status >= 500;
                        keep = content.pages_fail;
                        if (!keep) {
                            std::lock_guard lock(mutex);
                            problems.push_back("VDisk pages of " + std::string(path) + " on " +
                                               terminal_safe(address.first) + " not read: " + terminal_safe(e.what()));
                        }
                    } catch (const CaptureError& e) {
                        // The rest of this host's VDisks are then passed over, so a dead host
                        // costs one failed request and one warning. They are still counted below,
                        // which lets done reach total.
                        reachable = false;
                        std::lock_guard lock(mutex);
                        problems.push_back("VDisk pages of " + terminal_safe(address.first) + " not read: " +
                                           terminal_safe(e.what()));
                    }
                }
                // The locks in the handlers above have been released by now, which matters because
                // a thread cannot lock a std::mutex twice. Progress is reported under the lock, so
                // its calls come one at a time with a rising count.
                std::lock_guard lock(mutex);
                if (keep) state.nodes[vdisk.node].vdisk_content[{vdisk.pdisk, vdisk.vslot}] = std::move(content);
                ++done;
                if (progress) progress->vdisk_pages(done, total);
            }
        }
    };
    std::vector<std::thread> workers;
    // There is no use for more threads than hosts, and without hosts none is started.
    const size_t count = std::min(kCaptureVDiskWorkers, hosts.size());
    for (size_t i = 0; i < count; ++i) workers.emplace_back(worker);
    // After the joins no worker is left, so problems can be read without the lock. The warnings
    // stream is touched only by this thread.
    for (auto& thread : workers) thread.join();
    for (const auto& problem : problems) warnings << "WARNING: " << problem << "\n";
}

}  // namespace

// Rollback makes the request a pure read. The three commands are answered in this order, and
// capture_cluster picks the results by position.
NB::TConfigRequest capture_controller_request() {
    NB::TConfigRequest request;
    request.set_rollback(true);
    request.add_command()->mutable_querybaseconfig()->set_retrievedevices(true);
    request.add_command()->mutable_readstoragepool()->set_boxid(kEveryBox);
    request.add_command()->mutable_readsettings();
    return request;
}

ClusterState capture_cluster(CaptureTransport& transport, const CaptureSettings& settings,
                             CaptureProgress* progress, std::ostream& warnings) {
    const NB::TConfigResponse response = transport.controller(capture_controller_request());
    // Checked before the results are taken by index below.
    if (response.status_size() != 3)
        throw CaptureError("the controller answered " + std::to_string(response.status_size()) +
                           " results to 3 commands");
    // Each result is checked on its own; the overall success flag is no help, since a rolled back
    // request reports failure there.
    for (const auto& status : response.status())
        if (!status.success())
            throw CaptureError("the controller refused to read the configuration: " +
                               terminal_safe(status.errordescription()));

    ClusterState state;
    state.base = response.status(0).baseconfig();
    state.base.clear_settings();  // the settings come from ReadSettings
    state.pools.assign(response.status(1).storagepool().begin(), response.status(1).storagepool().end());
    state.settings = response.status(2).settings();

    // A node may appear only through its PDisks, so both lists are joined. The set also removes
    // duplicates and sorts the ids.
    std::set<uint32_t> node_set;
    for (const auto& node : state.base.node()) node_set.insert(node.nodeid());
    for (const auto& pdisk : state.base.pdisk()) node_set.insert(pdisk.nodeid());
    const std::vector<uint32_t> nodes(node_set.begin(), node_set.end());
    // Creates an entry for each node, so a node without any reports is still present in the state.
    for (uint32_t node : nodes) state.nodes[node];

    struct Entity {
        const char* name;
        const char* section;
    };
    const Entity entities[] = {{"sysinfo", "SystemStateInfo"}, {"pdiskinfo", "PDiskStateInfo"},
                               {"vdiskinfo", "VDiskStateInfo"}, {"tabletinfo", "TabletStateInfo"}};
    ReportReader reader(transport, progress, std::size(entities), nodes.size());
    std::map<uint32_t, int> missing_count;
    std::map<uint32_t, int> mon_ports;
    for (const auto& entity : entities) {
        NodeReports reports = nodes.empty() ? NodeReports{} : reader.read(entity.name, entity.section, nodes);
        // A node is listed at most once per entity, so its count reaches 4 only if it was missing
        // from all four.
        for (uint32_t node : reports.missing) ++missing_count[node];
        if (!reports.missing.empty()) {
            warnings << "WARNING: missing NodeId# ";
            for (size_t i = 0; i < reports.missing.size(); ++i) warnings << (i ? ", " : "") << reports.missing[i];
            warnings << " in " << entity.name << "\n";
        }
        // A std::string makes the comparisons below compare text and not pointers.
        const std::string name = entity.name;
        if (name == "sysinfo") take_system_reports(reports, state, mon_ports);
        else if (name == "pdiskinfo") take_pdisk_reports(reports, state);
        else if (name == "vdiskinfo") take_vdisk_reports(reports, state);
        else take_tablet_reports(reports, state);
    }
    // A node that reported nothing at all stays silent in the copy too.
    for (const auto& [node, count] : missing_count)
        if (count == static_cast<int>(std::size(entities))) state.nodes[node].missing = true;

    // Needs the ports gathered from sysinfo, so it follows the loop. It connects to the host names
    // the controller gave, so it comes before the nodes are mapped to loopback.
    if (settings.with_vdisk_pages) read_vdisk_pages(transport, state, mon_ports, settings.mon_port, progress, warnings);

    map_nodes_to_loopback(state);
    return state;
}

}  // namespace sim
