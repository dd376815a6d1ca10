/*
 * Prepares the reading of VDisk pages from the base configuration and judges its outcome. The work
 * is grouped by host, in the order in which hosts first appear among the groups' slots, and the
 * slot count of each group is noted on the way. Afterwards a run in which no page was read ends
 * the process, while partial failures are let through.
 */
#include "lib/grouptool/vdisk_reports.h"

#include <iostream>

#include "lib/arg_parser/process_exit.h"
#include "lib/common/connection_params.h"
#include "lib/common/snapshot_maps.h"

namespace vantel {

VDiskWorkLists build_vdisk_work_lists(const NSorvanBlobStorage::TBaseConfig& base) {
    const auto fqdn_of_node = build_node_fqdn_map(base);
    VDiskWorkLists lists;
    // Position of each host in lists.hosts; the vector keeps the order of first sight, which this
    // sorted map would lose.
    std::map<std::string, std::size_t> host_index;
    for (const auto& group : base.group()) {
        lists.group_sizes[group.groupid()] = static_cast<std::uint32_t>(group.vslotid_size());
        for (const auto& slot : group.vslotid()) {
            const std::string* fqdn = fqdn_of_node.find(slot.nodeid());
            // Nodes without a known name all fall under one entry with an empty host.
            const std::string host = fqdn ? *fqdn : std::string();
            // The current size is the index a new host is about to get; for a known host emplace
            // ignores it.
            const auto [it, added] = host_index.emplace(host, lists.hosts.size());
            if (added) {
                lists.hosts.emplace_back(host, std::vector<VDiskWorkItem>{});
            }
            lists.hosts[it->second].second.push_back({group.groupid(), slot.nodeid(), slot.pdiskid(), slot.vslotid()});
            ++lists.vdisk_count;
        }
    }
    return lists;
}

void require_some_vdisk_read(const VDiskReadCounts& counts) {
    if (counts.read > 0 || counts.failed == 0) {
        return;
    }
    // Nothing was read at this point, so the failures are also the total.
    const std::string count = std::to_string(counts.failed);
    std::cerr << "ERROR: no VDisk page could be read (" + count + " of " + count +
                     " failed); check that --mon-port and --mon-protocol match the nodes' monitoring endpoint\n"
              << std::flush;
    exit_process(1);
}

std::map<std::uint32_t, std::string> group_pool_names(const Snapshot& snapshot) {
    const auto pool_names = build_storage_pool_names_map(snapshot.StoragePools);
    std::map<std::uint32_t, std::string> names;
    for (const auto& group : snapshot.BaseConfig.group()) {
        // Pools are looked up by box and pool id together. A group without a match gets no entry,
        // and is mentioned only in verbose mode.
        if (const std::string* name = pool_names.find({group.boxid(), group.storagepoolid()})) {
            names.emplace(group.groupid(), *name);
        } else if (connection_params().verbose) {
            std::cerr << "Can't find group " + std::to_string(group.groupid()) + " in box " +
                             std::to_string(group.boxid()) + ", pool " + std::to_string(group.storagepoolid()) + "\n";
        }
    }
    return names;
}

}  // namespace vantel
