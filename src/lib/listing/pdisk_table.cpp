/*
 * Fills the table in two passes over the PDisk records: the first adds up path lengths so the
 * joined string can be reserved, the second appends one cell per record. Cells follow record
 * order, which is what makes a record's place a valid index.
 */
#include "lib/listing/pdisk_table.h"

#include <tuple>

#include <absl/container/flat_hash_map.h>

#include "lib/listing/listing_cells.h"

namespace vantel::listing {

PDiskTable::PDiskTable(const NSorvanBlobStorage::TBaseConfig& base) {
    // An answer is less than 2 GiB, so its paths' offsets fit.
    std::size_t length = 0;
    for (const auto& pdisk : base.pdisk()) {
        length += pdisk.path().size();
    }
    paths_.reserve(length);
    cells_.reserve(static_cast<std::size_t>(base.pdisk_size()));
    absl::flat_hash_map<std::tuple<std::uint64_t, int, int>, std::uint32_t> kind_places;
    for (const auto& pdisk : base.pdisk()) {
        // The size of kinds_ is read before the push below, so it is the new kind's own position.
        const auto [it, added] = kind_places.try_emplace(
            std::tuple{pdisk.boxid(), static_cast<int>(pdisk.drivestatus()), static_cast<int>(pdisk.decommitstatus())},
            static_cast<std::uint32_t>(kinds_.size()));
        if (added) {
            kinds_.push_back({pdisk.boxid(), enum_text(pdisk.drivestatus(), texts_),
                              enum_text(pdisk.decommitstatus(), texts_)});
        }
        // The start must be taken before the path is appended.
        cells_.push_back({static_cast<std::uint32_t>(paths_.size()), static_cast<std::uint32_t>(pdisk.path().size()),
                          it->second});
        paths_ += pdisk.path();
    }
}

}  // namespace vantel::listing
