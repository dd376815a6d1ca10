#pragma once

// A disk's physical place reduced to four small ids under a pool's geometry:
// two disks share a physical fail realm when the first two ids are equal and
// a physical fail domain when all four are.

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lib/common/location.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

struct PDiskLocation {
    std::uint32_t realm_prefix = 0;
    std::uint32_t realm_infix = 0;
    std::uint32_t domain_prefix = 0;
    std::uint32_t domain_infix = 0;

    // The first `count` ids (0 to 4), in order.
    std::vector<std::uint32_t> prefix(std::size_t count) const;

    // "1,2,1,3"
    std::string to_string() const;
    // "PDiskLocation(1, 2, 1, 3)"
    std::string debug_string() const;

    auto operator<=>(const PDiskLocation&) const = default;
    bool operator==(const PDiskLocation&) const = default;
};

// RealmLevelBegin, RealmLevelEnd, DomainLevelBegin, DomainLevelEnd of a
// pool's geometry; all zero stands for the default (10, 20, 10, 40): the fail
// realm is the data centre, the fail domain data centre, room and rack.
struct GeometryLevels {
    std::uint32_t realm_begin = 0;
    std::uint32_t realm_end = 0;
    std::uint32_t domain_begin = 0;
    std::uint32_t domain_end = 0;

    static GeometryLevels of(const NSorvanBlobStorage::TGroupGeometry& geometry);

    auto operator<=>(const GeometryLevels&) const = default;
    bool operator==(const GeometryLevels&) const = default;
};

// Each location's reduction under the levels. One id table serves all four
// components, so equal partial locations get equal ids wherever they occur;
// ids are numbered from 1 in order of first sight.
std::map<Location, PDiskLocation> decompose_location_map_by_levels(const GeometryLevels& levels,
                                                                   const std::vector<Location>& locations);

}  // namespace vantel
