/*
 * Chooses PDisks for VDisks, either one new home for a moved VDisk or a full set for a new group.
 * Both start from the PDisks of the box that pass the pool's filters, drop those that
 * can_take_slot refuses, and compare the rest by their placement keys and used slots. Ties are
 * broken by ids or keys, so the same state gives the same choice. Nothing is changed here apart
 * from lookup tables built on the way; callers create or move the slots.
 */
#include "sim/controller/placement.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "sim/controller/lookup.h"

namespace sim::ctl {

bool can_take_slot(Tx& tx, const TPDisk& pdisk) {
    if (pdisk.drivestatus() != NSorvanBlobStorage::ACTIVE) return false;
    if (pdisk.decommitstatus() == NSorvanBlobStorage::DECOMMIT_PENDING ||
        pdisk.decommitstatus() == NSorvanBlobStorage::DECOMMIT_IMMINENT)
        return false;
    if (tx.flags.settle_only_on_operational) {
        auto node = tx.state.nodes.find(pdisk.nodeid());
        if (effective_pdisk_state(node == tx.state.nodes.end() ? nullptr : &node->second, pdisk.pdiskid()) !=
            "Normal")
            return false;
    }
    // The new slot is included in the count: with a limit of 16, a PDisk with 15 used passes and
    // one with 16 does not.
    return tx.flags.ignore_vslot_quota || used_slots(tx, pdisk) + 1 <= slot_limit(tx, pdisk);
}

namespace {

// PDisks of the box a group's VDisks may live on.
std::vector<int> box_candidates(Tx& tx, const TPool* pool, uint64_t box) {
    std::vector<int> out;
    const auto& by_box = pdisk_index(tx).by_box;
    auto it = by_box.find(box);
    if (it == by_box.end()) return out;
    for (int idx : it->second) {
        const TPDisk& pdisk = tx.state.base.pdisk(idx);
        if (pool && !pdisk_matches_pool(pdisk, *pool)) continue;
        out.push_back(idx);
    }
    return out;
}

// Another member of the group: where it really sits, and whether its indices put it in the moved
// VDisk's fail realm and fail domain.
struct Other {
    PDiskKey pdisk;
    Placement place;
    bool same_realm = false;
    bool same_domain = false;
};

}  // namespace

// Collects the other members first, then tests each candidate against all of them and keeps the
// one with the lowest score.
int choose_reassign_target(Tx& tx, const TGroup& group, const TVSlot& moved) {
    const TPool* pool = pool_of(tx.state, group);
    const Levels levels = levels_of(pool);
    const PDiskKey current = key_of(moved.vslotid()).pdisk_key();
    const int current_idx = find_pdisk(tx, current);
    uint64_t box = group.boxid();
    // A group without a pool stays in the box of its present PDisk, with default levels and no
    // filters.
    if (!pool && current_idx >= 0) box = tx.state.base.pdisk(current_idx).boxid();

    std::vector<Other> others;
    for (const auto& id : group.vslotid()) {
        const VSlotKey key = key_of(id);
        if (key == key_of(moved.vslotid())) continue;
        const int slot_idx = find_vslot(tx, key);
        const int pdisk_idx = find_pdisk(tx, key.pdisk_key());
        // Members without a slot or PDisk record have no known place and put no limit on the
        // choice.
        if (slot_idx < 0 || pdisk_idx < 0) continue;
        const TVSlot& slot = tx.state.base.vslot(slot_idx);
        Other o;
        o.pdisk = key.pdisk_key();
        o.place = placement_of(tx, tx.state.base.pdisk(pdisk_idx), levels);
        o.same_realm = slot.failrealmidx() == moved.failrealmidx();
        // Domain indices are counted within a realm, so domain 1 of realm 0 and domain 1 of realm
        // 1 are different domains.
        o.same_domain = o.same_realm && slot.faildomainidx() == moved.faildomainidx();
        others.push_back(std::move(o));
    }

    int best = -1;
    std::tuple<uint32_t, uint32_t, uint32_t> best_score;
    for (int idx : box_candidates(tx, pool, box)) {
        const TPDisk& pdisk = tx.state.base.pdisk(idx);
        const PDiskKey key = key_of(pdisk);
        if (key == current || !can_take_slot(tx, pdisk)) continue;
        const Placement place = placement_of(tx, pdisk, levels);
        bool fits = true;
        for (const Other& o : others) {
            // Keys must be equal exactly where the indices are. For a mirror-3-dc VDisk under
            // default levels, the target must be in the data centre of its own realm's members but
            // in another rack, and outside the data centres of the other two realms.
            fits = o.pdisk != key && o.place.realm_prefix == place.realm_prefix &&
                   (o.place.realm == place.realm) == o.same_realm &&
                   (o.place.domain == place.domain) == o.same_domain;
            if (!fits) break;
        }
        if (!fits) continue;
        // Least used first, then lowest node and PDisk id: (2, 9, 1000) beats (3, 1, 1001).
        const auto score = std::make_tuple(used_slots(tx, pdisk), key.node, key.pdisk);
        if (best < 0 || score < best_score) {
            best = idx;
            best_score = score;
        }
    }
    return best;
}

namespace {

// A set of PDisks for one domain, one realm or a full group. The cost is the sum of their used
// slots, and the key settles equal costs.
struct Choice {
    uint64_t cost = 0;
    std::string key;
    std::vector<int> pdisks;   // in VDisk order
};

bool cheaper(const Choice& a, const Choice& b) { return std::tie(a.cost, a.key) < std::tie(b.cost, b.key); }

// The `count` cheapest choices merged into one, or nullopt when too few.
std::optional<Choice> take_cheapest(std::vector<Choice> options, uint32_t count, const std::string& key) {
    // Used first for domains within a realm, then for realms within a prefix. Options are joined
    // in order of cost, so the cheapest becomes index 0. With costs 4, 1 and 3 and a count of 2,
    // the result costs 4.
    if (options.size() < count) return std::nullopt;
    std::sort(options.begin(), options.end(), cheaper);
    Choice out;
    out.key = key;
    for (uint32_t i = 0; i < count; ++i) {
        out.cost += options[i].cost;
        out.pdisks.insert(out.pdisks.end(), options[i].pdisks.begin(), options[i].pdisks.end());
    }
    return out;
}

}  // namespace

// Works from the bottom up: the least used PDisks of each domain, the cheapest domains of each
// realm, the cheapest realms under each prefix, then the cheapest prefix. Each PDisk is entered in
// the tree once, so a group never gets the same PDisk twice.
std::vector<int> allocate_group(Tx& tx, const TPool& pool, const GroupShape& shape) {
    const Levels levels = levels_of(&pool);
    struct Candidate {
        uint32_t used;
        PDiskKey key;
        int idx;
    };
    // prefix -> realm -> domain -> PDisks
    std::map<std::string, std::map<std::string, std::map<std::string, std::vector<Candidate>>>> tree;
    for (int idx : box_candidates(tx, &pool, pool.boxid())) {
        const TPDisk& pdisk = tx.state.base.pdisk(idx);
        if (!can_take_slot(tx, pdisk)) continue;
        const Placement place = placement_of(tx, pdisk, levels);
        tree[place.realm_prefix][place.realm][place.domain].push_back({used_slots(tx, pdisk), key_of(pdisk), idx});
    }

    std::optional<Choice> best;
    for (auto& [prefix, realms] : tree) {
        std::vector<Choice> realm_options;
        for (auto& [realm, domains] : realms) {
            std::vector<Choice> domain_options;
            for (auto& [domain, pdisks] : domains) {
                // A domain with too few PDisks cannot hold its share of VDisks and is passed over.
                if (pdisks.size() < shape.vdisks) continue;
                std::sort(pdisks.begin(), pdisks.end(), [](const Candidate& a, const Candidate& b) {
                    return std::tie(a.used, a.key) < std::tie(b.used, b.key);
                });
                Choice c;
                c.key = domain;
                for (uint32_t v = 0; v < shape.vdisks; ++v) {
                    c.cost += pdisks[v].used;
                    c.pdisks.push_back(pdisks[v].idx);
                }
                domain_options.push_back(std::move(c));
            }
            if (auto c = take_cheapest(std::move(domain_options), shape.domains, realm)) realm_options.push_back(*c);
        }
        auto c = take_cheapest(std::move(realm_options), shape.realms, prefix);
        if (c && (!best || cheaper(*c, *best))) best = std::move(c);
    }
    return best ? best->pdisks : std::vector<int>{};
}

// Counts PDisks without regard to realms and domains, so the number may look large enough even
// when allocate_group finds no layout.
uint32_t count_usable_pdisks(Tx& tx, const TPool& pool) {
    uint32_t count = 0;
    for (int idx : box_candidates(tx, &pool, pool.boxid()))
        if (can_take_slot(tx, tx.state.base.pdisk(idx))) ++count;
    return count;
}

}  // namespace sim::ctl
