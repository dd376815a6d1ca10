// Physical placement rules: where a PDisk sits (realm and fail domain under a
// pool's geometry), which PDisks a pool may use, and the pool of a group.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "sim/controller/transaction.h"

namespace sim::ctl {

// The four level numbers of a pool's geometry; (10, 20, 10, 40) when unset:
// the realm is the data centre, the fail domain data centre, room and rack.
struct Levels {
    uint32_t realm_begin = 10;
    uint32_t realm_end = 20;
    uint32_t domain_begin = 10;
    uint32_t domain_end = 40;
};

Levels levels_of(const TPool* pool);

// Keys that compare PDisks under one set of levels.
struct Placement {
    std::string realm_prefix;   // levels below realm_begin
    std::string realm;          // levels below realm_end
    std::string domain;         // levels below domain_end
};

Placement placement_of(Tx& tx, const TPDisk& pdisk, const Levels& levels);

// Fail realms, fail domains per realm and VDisks per fail domain of the
// pool's groups; nullopt for a species without a known layout.
struct GroupShape {
    uint32_t realms = 0;
    uint32_t domains = 0;
    uint32_t vdisks = 0;
};
std::optional<GroupShape> shape_of(const TPool& pool);

// Same box and one of the pool's PDisk filters satisfied; a pool without
// filters takes no PDisk.
bool pdisk_matches_pool(const TPDisk& pdisk, const TPool& pool);

// The pool a group belongs to, or nullptr (static groups).
const TPool* pool_of(const ClusterState& state, const TGroup& group);
// Position of the pool in state.pools, or -1.
int find_pool(const ClusterState& state, uint64_t box_id, uint64_t pool_id);

}  // namespace sim::ctl
