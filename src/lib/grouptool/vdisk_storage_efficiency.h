#pragma once

// A VDisk's size and usefulness figures and its huge-blob heap, read from
// the VDisk's own page: how much compaction and defragmentation would free.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vantel {

struct VDiskEfficiency {
    std::int64_t idx_size = 0;
    std::int64_t inplace_size = 0;
    std::int64_t huge_size = 0;
    std::int64_t comp_idx_size = 0;
    std::int64_t comp_inplace_size = 0;
    std::int64_t comp_huge_size = 0;
    std::int64_t items = 0;
    std::int64_t comp_items = 0;
    std::int64_t huge_heap_used = 0;
    std::int64_t huge_heap_free = 0;
    std::int64_t huge_heap_waste = 0;
    std::int64_t huge_heap_defrag = 0;

    // The twelve figures in the order above, for element-wise arithmetic.
    std::array<std::int64_t*, 12> fields();
    std::array<const std::int64_t*, 12> fields() const;

    VDiskEfficiency& operator+=(const VDiskEfficiency& other);
    bool operator==(const VDiskEfficiency&) const = default;
};

// Reads the statistics tables, the huge heap usage and state, and the chunk
// size of a VDisk page. Throws std::runtime_error naming what does not fit.
VDiskEfficiency read_vdisk_efficiency_page(const std::string& body);

// The figures from the VDisk's page on its node; after any failure prints
// "Failed to process VDisk <path>: <error>" on standard output and returns
// absent.
std::optional<VDiskEfficiency> parse_vdisk_storage_efficiency(const std::string& host, std::uint32_t node_id,
                                                              std::uint32_t pdisk_id, std::uint32_t vslot_id);

}  // namespace vantel
