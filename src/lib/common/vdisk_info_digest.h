#pragma once

// What cluster balance needs of the nodes' "vdiskinfo" answers: for every
// VDisk slot, whether its node reports it working and where. A merged
// answer of a hundred nodes of a big cluster runs to hundreds of megabytes;
// it is read as a stream of tokens into one small record per slot instead
// of a document of every field.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "lib/common/ids.h"

namespace vantel {

// NodeId, PDiskId, VDiskSlotId, and of its "VDiskId" GroupID, Ring, Domain, VDisk.
using VDiskPlacement = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                  std::uint32_t, std::uint32_t>;

struct VDiskInfoDigestEntry {
    long double generation = 0;  // "GroupGeneration", as the entities' merge rule compares it
    // Set when the entry reports the VDisk "OK" and replicated and every id
    // of its placement is a 32-bit JSON integer.
    std::optional<VDiskPlacement> working;
};

// One node's entries by (PDiskId, VDiskSlotId).
using NodeVDiskInfo = absl::flat_hash_map<std::tuple<std::uint32_t, std::uint32_t>, VDiskInfoDigestEntry, IdHash>;

// The entries by (NodeId, PDiskId, VDiskSlotId) as numbers. Entries whose
// PDiskId or VDiskSlotId is no integral number from 0 to 4294967295 are
// left out: they never meet an entry with such ids, and are never working.
// They are kept node by node: a node's report is stored at once and its
// slots are looked up together, so on a cluster of a million VDisks each
// step stays within one node's table instead of missing the processor's
// cache in one table of every VDisk.
class VDiskInfoDigest {
public:
    // The entry of the slot, or nullptr.
    const VDiskInfoDigestEntry* find(const VSlotId& slot) const;
    // The node's entries, or nullptr when it has none.
    const NodeVDiskInfo* entries_of(std::uint32_t node) const;
    // The node's entries, made empty when it had none.
    NodeVDiskInfo& entries_of(std::uint32_t node);
    std::size_t size() const;
    void for_each(const std::function<void(const VSlotId&, const VDiskInfoDigestEntry&)>& visit) const;

private:
    absl::flat_hash_map<std::uint32_t, NodeVDiskInfo> nodes_;
};

// Reads one answer of "viewer/json/vdiskinfo" (node id text -> that node's
// report) into the digest, as merge_node_reports would merge it: an entry
// takes its NodeId from the reporting node, and of two entries with one key
// the one with the larger GroupGeneration stays (the stored one on a tie).
// Returns the nodes whose report held "VDiskStateInfo", in the answer's
// order. Throws the JSON parser's error on a body that does not parse.
std::vector<std::uint32_t> digest_vdisk_info(const std::string& body, VDiskInfoDigest& digest);

}  // namespace vantel
