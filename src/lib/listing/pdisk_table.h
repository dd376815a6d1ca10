#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/common/snapshot_maps.h"
#include "lib/table/cell_ref.h"

namespace vantel::listing {

// What a row shows of its PDisk, gathered once per PDisk record into one
// small table: the records (and a path's characters, apart from them) lie
// all over the answer, and reading them row by row, a PDisk's VSlots far
// apart, misses the cache on every row. Twelve bytes a PDisk: its path's
// place among all the paths, and its box and statuses as a place in a list
// of the few combinations there are.
class PDiskTable {
public:
    // A PDisk record's place among the records.
    using Place = int;

    explicit PDiskTable(const NSorvanBlobStorage::TBaseConfig& base);

    std::string_view drive_status(Place place) const { return kind(place).drive_status; }
    std::string_view decommit_status(Place place) const { return kind(place).decommit_status; }
    std::uint64_t box_id(Place place) const { return kind(place).box_id; }
    std::string_view path(Place place) const {
        const Cells& cells = cells_[index(place)];
        return std::string_view(paths_).substr(cells.path_start, cells.path_size);
    }
    // Brings a PDisk's cells, then its path, into the cache.
    void prefetch(Place place) const { __builtin_prefetch(&cells_[index(place)]); }
    // Both ends of the path, which may lie on two cache lines.
    void prefetch_path(Place place) const {
        const Cells& cells = cells_[index(place)];
        const char* start = paths_.data() + cells.path_start;
        __builtin_prefetch(start);
        __builtin_prefetch(start + (cells.path_size > 0 ? cells.path_size - 1 : 0));
    }

private:
    struct Cells {
        std::uint32_t path_start;
        std::uint32_t path_size;
        std::uint32_t kind;
    };
    struct Kind {
        std::uint64_t box_id;
        std::string_view drive_status;
        std::string_view decommit_status;
    };

    static std::size_t index(Place place) { return static_cast<std::size_t>(place); }
    const Kind& kind(Place place) const { return kinds_[cells_[index(place)].kind]; }

    std::vector<Cells> cells_;
    std::string paths_;
    std::vector<Kind> kinds_;
    table::RowTexts texts_;  // names of statuses the schema does not name
};

}  // namespace vantel::listing
