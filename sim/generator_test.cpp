/*
 * Generates clusters and checks them as a whole. The checker first indexes nodes, PDisks, VSlots
 * and pools by id, then follows each group through those indexes to its members and their places,
 * and returns the broken rules as text. Tests compare that list with an empty one, so a failure
 * prints the findings together instead of stopping at the first. The remaining tests pin down that
 * the seed decides the result, that impossible pools are refused, and how node ids turn into
 * addresses.
 */
#include "sim/generator.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace sim {
namespace {

namespace NB = NSorvanBlobStorage;
using SlotId = std::tuple<uint32_t, uint32_t, uint32_t>;

// PDisk ids are told apart only together with their node, so a VSlot needs all three numbers as
// its key.
SlotId slot_id(const NB::TVSlotId& id) { return {id.nodeid(), id.pdiskid(), id.vslotid()}; }

// Checks every invariant a generated cluster promises; returns the failures.
std::vector<std::string> check_consistency(const ClusterState& state) {
    std::vector<std::string> errors;
    const auto& base = state.base;
    // The indexes hold pointers into `state`, which is const here and outlives them, so they stay
    // valid for the whole check.
    std::map<uint32_t, const NB::TBaseConfig::TNode*> nodes;
    std::set<std::string> addresses;
    for (const auto& node : base.node()) {
        nodes[node.nodeid()] = &node;
        // insert() reports false in `second` when the value is already there, which is how a
        // repeated address shows up.
        if (!addresses.insert(node.hostkey().fqdn()).second) errors.push_back("address shared: " + node.hostkey().fqdn());
        if (!state.nodes.count(node.nodeid())) errors.push_back("no runtime for node " + std::to_string(node.nodeid()));
    }
    std::map<std::pair<uint32_t, uint32_t>, const NB::TBaseConfig::TPDisk*> pdisks;
    for (const auto& pdisk : base.pdisk()) {
        pdisks[{pdisk.nodeid(), pdisk.pdiskid()}] = &pdisk;
        if (!nodes.count(pdisk.nodeid())) errors.push_back("PDisk on unknown node");
    }
    std::map<SlotId, const NB::TBaseConfig::TVSlot*> slots;
    // Tallies per PDisk, filled from the VSlots and later compared with what each PDisk says about
    // itself.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> used, static_used;
    std::map<std::pair<uint32_t, uint32_t>, uint64_t> allocated;
    for (const auto& slot : base.vslot()) {
        auto id = slot_id(slot.vslotid());
        if (!slots.emplace(id, &slot).second) errors.push_back("VSlot id repeated");
        std::pair<uint32_t, uint32_t> pdisk{slot.vslotid().nodeid(), slot.vslotid().pdiskid()};
        if (!pdisks.count(pdisk)) errors.push_back("VSlot on unknown PDisk");
        ++used[pdisk];
        // A group id below 0x80000000, that is with the top bit clear, marks a static group; the
        // group loop below uses the same limit.
        if (slot.groupid() < 0x80000000u) ++static_used[pdisk];
        allocated[pdisk] += slot.vdiskmetrics().allocatedsize();
        if (slot.status() != "READY" || !slot.ready()) errors.push_back("VSlot not ready");
    }
    for (const auto& [key, pdisk] : pdisks) {
        // operator[] yields 0 for a PDisk without VSlots, so an empty PDisk must report no static
        // slots and no used space.
        if (used[key] > pdisk->expectedslotcount()) errors.push_back("PDisk over its slot count");
        if (pdisk->numstaticslots() != static_used[key]) errors.push_back("NumStaticSlots differs from static VSlots");
        const auto& m = pdisk->pdiskmetrics();
        // Used space is total minus available: with a total of 100 and 70 available, the VSlots on
        // the PDisk must add up to 30.
        if (m.totalsize() - m.availablesize() != allocated[key]) errors.push_back("PDisk used size differs from VSlots");
    }
    // A storage pool id counts only within its box, hence the pair as key.
    std::map<std::pair<uint64_t, uint64_t>, const NB::TDefineStoragePool*> pools;
    std::map<std::pair<uint64_t, uint64_t>, uint32_t> groups_per_pool;
    for (const auto& pool : state.pools) pools[{pool.boxid(), pool.storagepoolid()}] = &pool;
    size_t slots_in_groups = 0;
    for (const auto& group : base.group()) {
        const bool is_static = group.groupid() < 0x80000000u;
        NB::TGroupGeometry g = species_geometry(group.erasurespecies());
        // The number of VDisks is the product of the three levels: 3 realms of 3 domains with 1
        // VDisk each would need 9 VSlots.
        const uint32_t expected = g.numfailrealms() * g.numfaildomainsperfailrealm() * g.numvdisksperfaildomain();
        if (static_cast<uint32_t>(group.vslotid_size()) != expected) errors.push_back("group size differs from its species");
        const NB::TDefineStoragePool* pool = nullptr;
        if (!is_static) {
            auto it = pools.find({group.boxid(), group.storagepoolid()});
            if (it == pools.end()) errors.push_back("group of unknown pool");
            else pool = it->second;
            // Only groups outside the static range are counted, since static ones must carry box 0
            // and pool 0.
            ++groups_per_pool[{group.boxid(), group.storagepoolid()}];
        } else if (group.boxid() != 0 || group.storagepoolid() != 0) {
            errors.push_back("static group with a pool");
        }
        // These sets collapse duplicates, so their sizes can be compared with the number expected
        // after the loop.
        std::set<std::tuple<uint32_t, uint32_t, uint32_t>> positions;
        std::map<uint32_t, std::set<std::string>> realm_dcs;
        std::set<std::string> domain_racks;
        for (int k = 0; k < group.vslotid_size(); ++k) {
            auto it = slots.find(slot_id(group.vslotid(k)));
            if (it == slots.end()) {
                errors.push_back("group names a missing VSlot");
                // With no VSlot to look into, the member adds nothing to the sets, so the size
                // checks after the loop report this group as well.
                continue;
            }
            ++slots_in_groups;
            const auto& slot = *it->second;
            // The link is stored on both sides; the VSlot must name this group and the same
            // generation of it.
            if (slot.groupid() != group.groupid() || slot.groupgeneration() != group.groupgeneration())
                errors.push_back("VSlot of another group");
            positions.insert({slot.failrealmidx(), slot.faildomainidx(), slot.vdiskidx()});
            const auto& node = *nodes[slot.vslotid().nodeid()];
            realm_dcs[slot.failrealmidx()].insert(node.location().datacenter());
            // Rack names are joined with their data centre, so equal names in two data centres
            // count as two racks.
            domain_racks.insert(node.location().datacenter() + "/" + node.location().rack());
            const auto& pdisk = *pdisks[{slot.vslotid().nodeid(), slot.vslotid().pdiskid()}];
            if (pool) {
                if (pdisk.boxid() != pool->boxid()) errors.push_back("VSlot outside the pool's box");
                // Only the type in the pool's first filter is compared, so each pool must have at
                // least one filter. A filter without a type accepts any PDisk.
                for (const auto& prop : pool->pdiskfilter(0).property())
                    if (prop.has_type() && prop.type() != pdisk.type()) errors.push_back("VSlot on a PDisk of another type");
            }
        }
        // Two VDisks with the same realm, domain and VDisk index share one entry and leave the set
        // smaller than the group.
        if (positions.size() != static_cast<size_t>(group.vslotid_size())) errors.push_back("VDisk position repeated");
        // One fail domain per rack; mirror-3-dc realms are whole data centres.
        if (domain_racks.size() != expected) errors.push_back("fail domains share a rack in group " + std::to_string(group.groupid()));
        if (group.erasurespecies() == "mirror-3-dc") {
            std::set<std::string> dcs;
            for (const auto& [realm, in_realm] : realm_dcs) {
                if (in_realm.size() != 1) errors.push_back("realm spans data centres");
                // Each realm adds its data centre; two realms in one data centre would leave fewer
                // than three entries.
                dcs.insert(*in_realm.begin());
            }
            if (dcs.size() != 3) errors.push_back("realms share a data centre");
        }
    }
    // Members found through groups are counted above, so a VSlot that no group lists leaves that
    // count short of the total.
    if (slots_in_groups != static_cast<size_t>(base.vslot_size())) errors.push_back("VSlot outside every group");
    // A pool that no group refers to counts as 0 here and passes only if it asks for 0 groups.
    for (const auto& [key, pool] : pools)
        if (groups_per_pool[key] != pool->numgroups()) errors.push_back("NumGroups differs from the pool's groups");
    return errors;
}

TEST(Generator, DefaultClusterIsConsistent) {
    auto state = generate_cluster(GeneratorOptions{});
    EXPECT_EQ(state.base.node_size(), 12);
    EXPECT_EQ(state.base.pdisk_size(), 24);
    ASSERT_EQ(state.pools.size(), 2u);
    // base.group() holds static groups and pool groups alike, so the total is nine.
    EXPECT_EQ(state.base.group_size(), 2 + 4 + 3);
    EXPECT_EQ(check_consistency(state), std::vector<std::string>{});
    // Settings carry one element in each list.
    const auto* d = state.settings.GetDescriptor();
    // Walking the descriptor covers a setting added later without a change here. FieldSize works
    // on repeated fields only, so each field of the settings must be a list.
    for (int i = 0; i < d->field_count(); ++i)
        EXPECT_EQ(state.settings.GetReflection()->FieldSize(state.settings, d->field(i)), 1) << d->field(i)->name();
    EXPECT_FALSE(state.settings.enabledonormode(0));
    bool has_controller = false;
    for (const auto& t : state.tablets) has_controller |= t.tablet_id == kControllerTabletId;
    EXPECT_TRUE(has_controller);
}

TEST(Generator, ShapesAreConsistent) {
    struct Case {
        const char* name;
        uint32_t nodes, dcs, racks, pdisks, boxes;
        std::vector<PoolSpec> pools;
    };
    // The rows sit at edges of the placement. Eight racks are just enough for the eight fail
    // domains of block-4-2, and 60 nodes over 3 x 5 racks put four nodes in a rack, where a group
    // may still use the rack only once.
    const std::vector<Case> cases = {
        {"one dc, eight racks", 8, 1, 8, 1, 1, {{"p", "block-4-2", 3, "", 1}}},
        {"mirror-3 in two boxes", 16, 2, 4, 2, 2, {{"a", "mirror-3", 2, "SSD", 1}, {"b", "mirror-3", 1, "ROT", 2}}},
        {"many nodes per rack", 60, 3, 5, 4, 1, {{"x", "mirror-3-dc", 20, "", 1}, {"y", "block-4-2", 10, "", 1}}},
        {"single node", 1, 1, 1, 1, 1, {{"n", "none", 1, "", 1}}},
        {"mirror-3of4", 8, 1, 8, 1, 1, {{"m", "mirror-3of4", 2, "", 1}}},
    };
    for (const auto& c : cases) {
        // Fresh options for each row, so that fields the row does not set keep their defaults.
        GeneratorOptions o;
        o.nodes = c.nodes;
        o.data_centers = c.dcs;
        o.racks_per_dc = c.racks;
        o.pdisks_per_node = c.pdisks;
        o.boxes = c.boxes;
        o.pools = c.pools;
        auto state = generate_cluster(o);
        EXPECT_EQ(check_consistency(state), std::vector<std::string>{}) << c.name;
    }
}

TEST(Generator, SeedDecides) {
    GeneratorOptions o;
    auto a = generate_cluster(o), b = generate_cluster(o);
    // Comparing the serialized bytes covers ids, order and metrics in one step, not just the
    // shape.
    EXPECT_EQ(a.base.SerializeAsString(), b.base.SerializeAsString());
    o.seed = 2;
    auto c = generate_cluster(o);
    // The shape follows from the options and is the same for both seeds, so a value drawn from the
    // seed is compared.
    EXPECT_NE(a.base.pdisk(0).guid(), c.base.pdisk(0).guid());
}

TEST(Generator, RefusesPoolsThatDoNotFit) {
    GeneratorOptions o;
    // 1000 groups of 8 VDisks are 8000 VDisks; even spread over all 24 default PDisks that is over
    // 333 on each.
    o.pools = {{"big", "block-4-2", 1000, "SSD", 1}};
    EXPECT_THROW(generate_cluster(o), std::invalid_argument);
    // The whole list is replaced each time, so the throw can only come from the new pool.
    o.pools = {{"odd", "mirror-5", 1, "", 1}};
    EXPECT_THROW(generate_cluster(o), std::invalid_argument);
    o.pools = {{"few racks", "block-4-2", 1, "", 1}};
    o.racks_per_dc = 2;  // 6 racks for 8 fail domains
    EXPECT_THROW(generate_cluster(o), std::invalid_argument);
}

TEST(Generator, NodeAddresses) {
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {1, "127.0.1.1"}, {254, "127.0.1.254"}, {255, "127.0.2.1"}, {1000, "127.0.4.238"}};
    for (const auto& [node, address] : cases) EXPECT_EQ(node_address(node), address) << node;
    // Node ids start at 1, so 0 has no address.
    EXPECT_THROW(node_address(0), std::invalid_argument);
}

}  // namespace
}  // namespace sim
