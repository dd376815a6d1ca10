#pragma once

// The actions a workload round may take, in the order they are offered,
// and the random choice among them.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lib/common/ids.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

enum class Operation { kill_tablet, kill_blob_depot, evict, wipe, readonly, unreadonly, add_pdisk_key, restart };

// One thing to do: on a VSlot (evict, wipe, readonly, un-readonly), on a
// node (add key, restart) or on the cluster (tablet kills).
struct Candidate {
    std::string label;
    Operation operation = Operation::kill_tablet;
    NSorvanBlobStorage::TBaseConfig::TVSlot vslot;
    std::uint32_t node_id = 0;
};

// A plain action holds its one candidate; a grouped one picks among many.
struct WorkloadAction {
    std::string label;
    bool grouped = false;
    std::vector<Candidate> candidates;
};

struct WorkloadSwitches {
    bool disable_wipes = false;
    bool disable_readonly = false;
    bool disable_evicts = false;
    bool disable_restarts = false;
    bool enable_pdisk_key_changes = false;
    bool enable_kill_tablets = false;
    bool enable_kill_blob_depot = false;
};

// Restarts that completed within the last minute, at most this many.
inline constexpr std::size_t kMaxRecentRestarts = 3;

struct RoundView {
    const NSorvanBlobStorage::TBaseConfig* base = nullptr;
    std::set<VSlotId> read_only;
    std::size_t recent_restarts = 0;
    // Storage node -> StartTime; absent when some node did not tell.
    std::optional<std::map<std::uint32_t, std::int64_t>> start_times;
    // The failure-model gate for one slot.
    std::function<bool(const VSlotId&)> can_act;
};

// "[8000000a:0:1:0]": group id, FailRealmIdx, FailDomainIdx, VDiskIdx.
std::string vdisk_label(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot);

std::vector<WorkloadAction> build_actions(const WorkloadSwitches& switches, const RoundView& round);

// The nodes that may restart this round: the older half by start time
// (rounded down), oldest first.
std::vector<std::uint32_t> restart_nodes(const std::map<std::uint32_t, std::int64_t>& start_times);

// A uniformly random element.
template <class T>
const T& pick(const std::vector<T>& items, std::mt19937_64& random) {
    std::uniform_int_distribution<std::size_t> index(0, items.size() - 1);
    return items[index(random)];
}

}  // namespace vantel
