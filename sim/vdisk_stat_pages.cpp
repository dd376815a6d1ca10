/*
 * Answers page requests about one VDisk from the simulated cluster state. vdisk_stat_page
 * recognises the path, takes the slot's key from the query or from the path and host, and has
 * source_of copy what the page needs while the state's mutex is held. Rendering works on that copy
 * after the lock is released. Lookups share one process-wide index of positions in the
 * configuration, and each position is checked against the current record before use, so nobody has
 * to announce configuration changes.
 */
#include "sim/vdisk_stat_pages.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

#include "sim/vdisk_page_render.h"

namespace sim {

namespace {

const std::string kVDiskPagePrefix = "actors/vdisks/vdisk";

using VSlotKey = std::tuple<uint32_t, uint32_t, uint32_t>;  // NodeId, PDiskId, VSlotId

// Where slots and node addresses sit in the configuration, so that a page
// of a cluster of thousands of VDisks costs no scan of it. Rebuilt when an
// entry no longer matches the configuration or a key is not found.
class SlotIndex {
public:
    // A stored position is only a hint: it must lie below the current vslot_size() and the record
    // there must still carry the key. The first miss rebuilds and retries, the second returns
    // null. The pointer leads into `state`, so the caller must keep the state locked while using
    // it.
    const NSorvanBlobStorage::TBaseConfig::TVSlot* slot(const ClusterState& state, const VSlotKey& key) {
        std::lock_guard lock(mutex_);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (auto it = slots_.find(key); it != slots_.end() && it->second < state.base.vslot_size()) {
                const auto& slot = state.base.vslot(it->second);
                if (key == VSlotKey{slot.vslotid().nodeid(), slot.vslotid().pdiskid(), slot.vslotid().vslotid()})
                    return &slot;
            }
            if (attempt == 0) rebuild(state);
        }
        return nullptr;
    }

    // Same check and single retry as slot(), with both the address and the NodeId compared. The id
    // is returned by value, so it does not depend on the state staying locked.
    std::optional<uint32_t> node(const ClusterState& state, const std::string& address) {
        std::lock_guard lock(mutex_);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (auto it = nodes_.find(address); it != nodes_.end() && it->second.second < state.base.node_size()) {
                const auto& node = state.base.node(it->second.second);
                if (node.hostkey().fqdn() == address && node.nodeid() == it->second.first) return node.nodeid();
            }
            if (attempt == 0) rebuild(state);
        }
        return std::nullopt;
    }

private:
    // Both lookups call this with mutex_ already held, so it must not lock again.
    void rebuild(const ClusterState& state) {
        slots_.clear();
        nodes_.clear();
        for (int i = 0; i < state.base.vslot_size(); ++i) {
            const auto& id = state.base.vslot(i).vslotid();
            slots_.emplace(VSlotKey{id.nodeid(), id.pdiskid(), id.vslotid()}, i);
        }
        for (int i = 0; i < state.base.node_size(); ++i) {
            const auto& node = state.base.node(i);
            auto [it, added] = nodes_.emplace(node.hostkey().fqdn(), std::make_pair(node.nodeid(), i));
            // Nodes may share an address, and the lowest NodeId wins whatever the record order:
            // NodeId 7 followed by 3 leaves 3 with its own position.
            if (!added && node.nodeid() < it->second.first) it->second = {node.nodeid(), i};
        }
    }

    // The index outlives any one SharedState, so callers holding different state mutexes still
    // need this one for the maps.
    std::mutex mutex_;
    std::map<VSlotKey, int> slots_;
    std::map<std::string, std::pair<uint32_t, int>> nodes_;  // address -> lowest NodeId and its record
};

SlotIndex& slot_index() {
    static SlotIndex index;
    return index;
}

PageResult text_page(int status, const std::string& text) { return {status, text + "\n", "text/plain"}; }

// PDiskId and VSlotId of "actors/vdisks/vdisk%09u_%09u".
std::optional<std::pair<uint32_t, uint32_t>> vdisk_page_ids(const std::string& path) {
    // The 19 characters are nine digits, an underscore at offset 9 and nine more digits.
    if (path.size() != kVDiskPagePrefix.size() + 19 || path.compare(0, kVDiskPagePrefix.size(), kVDiskPagePrefix) != 0 ||
        path[kVDiskPagePrefix.size() + 9] != '_')
        return std::nullopt;
    unsigned pdisk = 0, vslot = 0;
    char tail = 0;
    // %c converts only if something is left after the second number, so a count of exactly 2 means
    // the text ended there. Nine digits always fit in 32 bits.
    if (std::sscanf(path.c_str() + kVDiskPagePrefix.size(), "%9u_%9u%c", &pdisk, &vslot, &tail) != 2)
        return std::nullopt;
    return std::make_pair(pdisk, vslot);
}

// Copies what the slot's pages are made from, under the state's lock.
std::optional<VDiskSource> source_of(SharedState& shared, const std::optional<std::string>& address, uint32_t node_id,
                                     uint32_t pdisk_id, uint32_t vslot_id) {
    // Held to the end of the function, because `slot` and `content` refer into the state. The
    // index's mutex is taken inside this one.
    std::lock_guard lock(shared.mutex);
    const ClusterState& state = shared.state;
    if (address) {
        const auto node = slot_index().node(state, *address);
        if (!node) return std::nullopt;
        node_id = *node;
    }
    const auto* slot = slot_index().slot(state, {node_id, pdisk_id, vslot_id});
    if (!slot) return std::nullopt;
    VDiskSource source;
    source.node_id = node_id;
    source.pdisk_id = pdisk_id;
    source.vslot_id = vslot_id;
    source.group_id = slot->groupid();
    source.allocated_size = slot->vdiskmetrics().allocatedsize();
    source.tablet_ids.reserve(state.tablets.size());
    for (const auto& tablet : state.tablets) source.tablet_ids.push_back(tablet.tablet_id);
    // A node or slot without scenario content keeps the default VDiskContent.
    if (auto runtime = state.nodes.find(node_id); runtime != state.nodes.end()) {
        if (auto content = runtime->second.vdisk_content.find({pdisk_id, vslot_id});
            content != runtime->second.vdisk_content.end())
            source.content = content->second;
    }
    return source;
}

}  // namespace

std::optional<PageResult> vdisk_stat_page(SharedState& shared, const std::string& host, const std::string& path,
                                          const Params& params) {
    std::optional<VDiskSource> source;
    bool stat = false;
    if (path == "vdisk/json/blobindexstat") {
        const auto node = u32_param(params, "node_id"), pdisk = u32_param(params, "pdisk_id"),
                   vslot = u32_param(params, "vslot_id");
        if (!node || !pdisk || !vslot) return text_page(400, "node_id, pdisk_id and vslot_id are required");
        source = source_of(shared, std::nullopt, *node, *pdisk, *vslot);
        stat = true;
    } else if (const auto ids = vdisk_page_ids(path)) {
        source = source_of(shared, host, 0, ids->first, ids->second);
        stat = param(params, "type") == "stat";
        // Checked before the slot lookup result, so an unknown database gives 404 even on a VDisk
        // whose pages fail.
        if (stat && param(params, "dbname") != "LogoBlobs") return text_page(404, "no such database");
    } else {
        return std::nullopt;
    }
    if (!source) return text_page(404, "no such VDisk");
    if (source->content.pages_fail) return text_page(500, "simulated failure");

    // Built from the tablets even when the scenario fixes stat_page, which replaces only the HTML
    // table.
    if (path == "vdisk/json/blobindexstat") return PageResult{200, blobindexstat_json(vdisk_tablets(*source))};
    if (stat) {
        return PageResult{200, source->content.stat_page ? *source->content.stat_page
                                                         : stat_page_html(vdisk_tablets(*source)),
                          "text/html"};
    }
    return PageResult{200, source->content.efficiency_page ? *source->content.efficiency_page
                                                           : efficiency_page_html(*source),
                      "text/html"};
}

}  // namespace sim
