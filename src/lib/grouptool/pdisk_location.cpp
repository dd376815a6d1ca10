/*
 * Cuts each location into four partial locations at the geometry's levels and replaces them with
 * small numbers from one shared table. Ids therefore have meaning only within the result of one
 * call: another list, or another order of the same list, can number the same place differently.
 */
#include "lib/grouptool/pdisk_location.h"

#include <algorithm>
#include <unordered_map>

namespace vantel {

std::vector<std::uint32_t> PDiskLocation::prefix(std::size_t count) const {
    // A count above 4 is cut to 4, so the copy stays inside the array.
    const std::uint32_t ids[] = {realm_prefix, realm_infix, domain_prefix, domain_infix};
    return std::vector<std::uint32_t>(ids, ids + std::min<std::size_t>(count, 4));
}

std::string PDiskLocation::to_string() const {
    return std::to_string(realm_prefix) + "," + std::to_string(realm_infix) + "," + std::to_string(domain_prefix) +
           "," + std::to_string(domain_infix);
}

std::string PDiskLocation::debug_string() const {
    return "PDiskLocation(" + std::to_string(realm_prefix) + ", " + std::to_string(realm_infix) + ", " +
           std::to_string(domain_prefix) + ", " + std::to_string(domain_infix) + ")";
}

GeometryLevels GeometryLevels::of(const NSorvanBlobStorage::TGroupGeometry& geometry) {
    return {geometry.realmlevelbegin(), geometry.realmlevelend(), geometry.domainlevelbegin(),
            geometry.domainlevelend()};
}

std::map<Location, PDiskLocation> decompose_location_map_by_levels(const GeometryLevels& levels,
                                                                   const std::vector<Location>& locations) {
    const GeometryLevels used = levels == GeometryLevels{} ? GeometryLevels{Location::kDcLevel, Location::kRoomLevel,
                                                                             Location::kDcLevel, Location::kBodyLevel}
                                                           : levels;
    std::unordered_map<Location, std::uint32_t> ids;
    auto id_of = [&ids](Location part) {
        // The size is taken before the insertion, so the first new part gets 1 and the next 2;
        // try_emplace leaves a known part's id as it was.
        const auto size = static_cast<std::uint32_t>(ids.size());
        return ids.try_emplace(std::move(part), size + 1).first->second;
    };
    std::map<Location, PDiskLocation> result;
    for (const Location& location : locations) {
        // Each id is taken in turn, so numbering follows this order.
        const std::uint32_t realm_prefix = id_of(location.subs(0, used.realm_begin));
        const std::uint32_t realm_infix = id_of(location.subs(used.realm_begin, used.realm_end));
        // When both prefixes end at the same level, as with the defaults, this finds the id the
        // realm prefix has just been given.
        const std::uint32_t domain_prefix = id_of(location.subs(0, used.domain_begin));
        const std::uint32_t domain_infix = id_of(location.subs(used.domain_begin, used.domain_end));
        // A location listed twice finds the same four ids again, so overwriting its entry changes
        // nothing.
        result.insert_or_assign(location, PDiskLocation{realm_prefix, realm_infix, domain_prefix, domain_infix});
    }
    return result;
}

}  // namespace vantel
