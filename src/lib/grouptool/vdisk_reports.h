#pragma once

// What the per-VDisk reports share: the VDisks of every group sorted into
// one work list per host, the group's pool names, and a run over the lists
// on the bounded worker pool.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/progress_line.h"
#include "lib/common/snapshot.h"
#include "lib/common/worker_pool.h"

namespace vantel {

struct VDiskWorkItem {
    std::uint32_t group_id = 0;
    std::uint32_t node_id = 0;
    std::uint32_t pdisk_id = 0;
    std::uint32_t vslot_id = 0;
};

struct VDiskWorkLists {
    // The FQDN of a node and the VDisks on it, hosts in order of first use.
    std::vector<std::pair<std::string, std::vector<VDiskWorkItem>>> hosts;
    // Slots of every group of the configuration, static groups included.
    std::map<std::uint32_t, std::uint32_t> group_sizes;
    std::size_t vdisk_count = 0;
};

VDiskWorkLists build_vdisk_work_lists(const NSorvanBlobStorage::TBaseConfig& base);

// Group id -> name of its pool, for groups of a known pool; every other
// group is named in a verbose "Can't find group" line on standard error.
std::map<std::uint32_t, std::string> group_pool_names(const Snapshot& snapshot);

// How many VDisks were read and how many failed.
struct VDiskReadCounts {
    std::size_t read = 0;
    std::size_t failed = 0;
};

// Ends the run with status 1 and one line naming the likely cause when
// VDisks were asked and not one of them could be read: a table made of
// nothing would look like an empty cluster.
void require_some_vdisk_read(const VDiskReadCounts& counts);

// Reads every VDisk of the lists with read(host, item) on the report
// workers, one host's list per task and its VDisks in order; take(item,
// result) gets each success on the calling thread as tasks finish. read
// returns absent for a VDisk that failed. A progress line labelled `label`
// counts the VDisks.
template <class Result>
VDiskReadCounts read_vdisks_per_host(const VDiskWorkLists& lists, const std::string& label,
                          const std::function<std::optional<Result>(const std::string&, const VDiskWorkItem&)>& read,
                          const std::function<void(const VDiskWorkItem&, Result&&)>& take) {
    using HostResults = std::vector<std::optional<Result>>;
    ProgressLine progress(label, lists.vdisk_count, "VDisks");
    std::size_t done = 0, failed = 0;
    run_in_pool<HostResults>(
        lists.hosts.size(), REPORT_WORKERS,
        [&](std::size_t index) {
            const auto& [host, items] = lists.hosts[index];
            HostResults results;
            results.reserve(items.size());
            for (const VDiskWorkItem& item : items) {
                results.push_back(read(host, item));
            }
            return results;
        },
        [&](std::size_t index, HostResults&& results) {
            const auto& items = lists.hosts[index].second;
            for (std::size_t i = 0; i < items.size(); ++i) {
                ++done;
                if (results[i]) {
                    take(items[i], std::move(*results[i]));
                } else {
                    ++failed;
                }
            }
            progress.update(done, failed);
        });
    return {done - failed, failed};
}

}  // namespace vantel
