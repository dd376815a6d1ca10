/*
 * Compares a group's logical layout with its physical one by collecting, for each prefix of the
 * VDisk ids, the set of location prefixes seen under it. One pass over the content fills two maps:
 * by key, and by parent and child. The first then shows keys with too many locations, the second
 * siblings whose location sets are equal. The overload taking Location translates its input and
 * runs the same check.
 */
#include "lib/grouptool/check_group.h"

#include <cstdint>
#include <set>

#include "lib/commands/errors.h"
#include "lib/common/ordered_map.h"

namespace vantel {

namespace {

using Ids = std::vector<std::uint32_t>;
using ValueSet = std::set<Ids>;

// (VDisk id depth, location depth): the whole group against realm prefixes,
// a fail realm against physical realms and domain prefixes, a fail domain
// against physical fail domains.
constexpr std::pair<std::size_t, std::size_t> kDepthPairs[] = {{0, 1}, {1, 2}, {1, 3}, {2, 4}};

Ids short_id_prefix(const VDiskIdShort& id, std::size_t count) {
    const Ids all = {std::get<0>(id), std::get<1>(id), std::get<2>(id)};
    return Ids(all.begin(), all.begin() + count);
}

// {0, 1} becomes "0:1", and the empty key of the whole group becomes an empty text.
std::string key_text(const Ids& key) {
    std::string text;
    for (std::size_t i = 0; i < key.size(); ++i) {
        text += (i ? ":" : "") + std::to_string(key[i]);
    }
    return text;
}

std::string join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

}  // namespace

std::optional<std::string> check_group(const GroupLocations& content) {
    OrderedMap<Ids, ValueSet> values;                       // key -> locations seen under it
    OrderedMap<Ids, OrderedMap<std::uint32_t, ValueSet>> children;  // parent -> child -> its locations
    for (const auto& [vdisk, location] : content) {
        for (const auto& [key_depth, location_depth] : kDepthPairs) {
            const Ids key = short_id_prefix(vdisk, key_depth);
            const Ids value = location.prefix(location_depth);
            values[key].insert(value);
            // The empty key has no parent, and back() on it would be undefined. Realms are thus
            // filed under the empty parent and domains under their realm.
            if (!key.empty()) {
                const Ids parent(key.begin(), key.end() - 1);
                children[parent][key.back()].insert(value);
            }
        }
    }

    std::vector<std::string> violations;
    for (const auto& [key, set] : values) {
        // Well formed: exactly one location of each depth under the key.
        std::set<std::size_t> lengths;
        for (const Ids& value : set) {
            lengths.insert(value.size());
        }
        // A realm collects locations of two depths, so the set is compared with its number of
        // distinct lengths, not with 1. {1,2}, {1,2,5} and {1,2,6} under one realm give 3 != 2.
        if (set.size() != lengths.size()) {
            violations.push_back("nonunique locations at key \"" + key_text(key) + "\": " +
                                 std::to_string(set.size()) + " != " + std::to_string(lengths.size()));
        }
    }
    for (const auto& [parent, child_sets] : children) {
        std::set<ValueSet> distinct;
        for (const auto& [child, set] : child_sets) {
            distinct.insert(set);
        }
        // Equal sets fold into one, so the count falls below the number of children: three
        // domains, two of them with the set {{1,2,0,4}}, give 2 != 3. The sets are compared as
        // wholes.
        if (distinct.size() != child_sets.size()) {
            violations.push_back("intersecting locations at prefix \"" + key_text(parent) + "\": " +
                                 std::to_string(distinct.size()) + " != " + std::to_string(child_sets.size()));
        }
    }
    if (violations.empty()) {
        return std::nullopt;
    }
    return join(violations);
}

std::optional<std::string> check_group(const std::vector<std::pair<VDiskIdShort, Location>>& content,
                                       const std::map<Location, PDiskLocation>& location_id_map) {
    GroupLocations translated;
    translated.reserve(content.size());
    for (const auto& [vdisk, location] : content) {
        const auto it = location_id_map.find(location);
        // The first location without a translation throws, before any part of the group is
        // checked.
        if (it == location_id_map.end()) {
            throw GeneralError("no location id for " + location.to_string());
        }
        translated.emplace_back(vdisk, it->second);
    }
    return check_group(translated);
}

}  // namespace vantel
