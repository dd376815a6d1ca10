/*
 * Works out where a PDisk sits and which pools may use it. A pool's geometry gives the levels, and
 * placement_of turns a PDisk's location into text keys cut off at those levels, so that comparing
 * two strings tells whether two PDisks share a fail realm or fail domain. The same pool record
 * also yields the shape of its groups and the filters its PDisks must meet.
 */
#include "sim/controller/layout.h"

#include <algorithm>

#include "sim/controller/lookup.h"

namespace sim::ctl {

namespace {

// Location levels: data centre, room, rack, body, node, disk.
constexpr std::array<uint32_t, 6> kLevel = {10, 20, 30, 40, 254, 255};

// Joins the parts whose level is less than `end`: 20 takes the data centre alone, 40 takes data
// centre, room and rack, and 10 takes nothing, giving an empty key.
std::string below(const std::array<std::string, 6>& parts, uint32_t end) {
    std::string key;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (kLevel[i] >= end) break;
        key += parts[i];
        // The separator keeps neighbouring parts apart, so "ab" + "c" and "a" + "bc" give
        // different keys.
        key += '\x1f';
    }
    return key;
}

std::optional<bool> tristate(NSorvanBlobStorage::ETriStateBool value) {
    if (value == NSorvanBlobStorage::kTrue) return true;
    if (value == NSorvanBlobStorage::kFalse) return false;
    return std::nullopt;
}

// An unknown flag on the PDisk becomes an empty optional, which equals neither true nor false, so
// it fails both requirements.
bool property_holds(const NSorvanBlobStorage::TPDiskFilter::TRequiredProperty& prop, const TPDisk& pdisk) {
    using P = NSorvanBlobStorage::TPDiskFilter::TRequiredProperty;
    switch (prop.Property_case()) {
        case P::kType: return prop.type() == pdisk.type();
        case P::kSharedWithOs: return tristate(pdisk.sharedwithos()) == prop.sharedwithos();
        case P::kReadCentric: return tristate(pdisk.readcentric()) == prop.readcentric();
        case P::kKind: return prop.kind() == pdisk.kind();
        case P::PROPERTY_NOT_SET: return false;
    }
    return false;
}

}  // namespace

Levels levels_of(const TPool* pool) {
    if (!pool) return {};
    const auto& g = pool->geometry();
    // The defaults apply only when all four numbers are 0. Once one is set the four are taken as
    // they stand, zeros included.
    if (!g.realmlevelbegin() && !g.realmlevelend() && !g.domainlevelbegin() && !g.domainlevelend()) return {};
    return {g.realmlevelbegin(), g.realmlevelend(), g.domainlevelbegin(), g.domainlevelend()};
}

Placement placement_of(Tx& tx, const TPDisk& pdisk, const Levels& levels) {
    std::array<std::string, 6> parts;
    // Without a node record the four location parts stay empty, so under the default levels all
    // such PDisks fall into one realm and one domain.
    if (const int node = find_node(tx, pdisk.nodeid()); node >= 0) {
        const auto& loc = tx.state.base.node(node).location();
        parts = {loc.datacenter(), loc.module(), loc.rack(), loc.unit(), "", ""};
    }
    parts[4] = std::to_string(pdisk.nodeid());
    parts[5] = std::to_string(pdisk.pdiskid());
    // The realm key also carries the part below realm_begin, so two realms
    // are equal only under one prefix; likewise for fail domains.
    return {below(parts, levels.realm_begin), below(parts, levels.realm_end), below(parts, levels.domain_end)};
}

std::optional<GroupShape> shape_of(const TPool& pool) {
    const auto& g = pool.geometry();
    // One explicit number is enough to override the species; those left at 0 become 1, so (0, 8,
    // 0) gives {1, 8, 1}.
    if (g.numfailrealms() || g.numfaildomainsperfailrealm() || g.numvdisksperfaildomain())
        return GroupShape{std::max(1u, g.numfailrealms()), std::max(1u, g.numfaildomainsperfailrealm()),
                          std::max(1u, g.numvdisksperfaildomain())};
    const std::string& species = pool.erasurespecies();
    if (species == "mirror-3-dc") return GroupShape{3, 3, 1};
    if (species == "block-4-2" || species == "mirror-3of4") return GroupShape{1, 8, 1};
    if (species == "mirror-3") return GroupShape{1, 4, 1};
    if (species == "none") return GroupShape{1, 1, 1};
    return std::nullopt;
}

// One filter is enough, but all its properties must hold. A filter with no properties accepts
// every PDisk of the box.
bool pdisk_matches_pool(const TPDisk& pdisk, const TPool& pool) {
    if (pdisk.boxid() != pool.boxid()) return false;
    for (const auto& filter : pool.pdiskfilter()) {
        bool all = true;
        for (const auto& prop : filter.property()) all = all && property_holds(prop, pdisk);
        if (all) return true;
    }
    return false;
}

int find_pool(const ClusterState& state, uint64_t box_id, uint64_t pool_id) {
    for (size_t i = 0; i < state.pools.size(); ++i)
        if (state.pools[i].boxid() == box_id && state.pools[i].storagepoolid() == pool_id) return int(i);
    return -1;
}

// The result points into state.pools and is not a copy. It is also null when the group names a
// pool that is not in the list.
const TPool* pool_of(const ClusterState& state, const TGroup& group) {
    if (!group.storagepoolid() && !group.boxid()) return nullptr;
    const int idx = find_pool(state, group.boxid(), group.storagepoolid());
    return idx < 0 ? nullptr : &state.pools[idx];
}

}  // namespace sim::ctl
