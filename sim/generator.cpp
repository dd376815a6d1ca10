/*
 * Builds a complete simulated cluster from the options: nodes, PDisks, static groups, pools with
 * their groups, and at last settings and tablets. The order matters, because groups refer to
 * PDisks by index and all groups draw on the same slot counts. A Placer picks the disks for a
 * group and books their slots, then add_group writes the group, its VSlots and the space they
 * take. The random draws come from one engine seeded from the options, so adding or moving a draw
 * changes the later ones.
 */
#include "sim/generator.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

namespace sim {

namespace NB = NSorvanBlobStorage;

namespace {

// Groups of pools are numbered from here, static groups from 0, so the top bit tells them apart.
constexpr uint32_t kDynamicGroupBase = 0x80000000u;
// On each disk the slots of pool groups count from 1000 and those of static groups from 0, which
// keeps the two from sharing an id.
constexpr uint32_t kFirstDynamicVSlot = 1000;
constexpr int32_t kIcPort = 19001;

// A PDisk's physical location, one text per location level.
struct DiskLocation {
    std::string dc, room, rack, body, node, disk;

    // Members whose level L satisfies begin <= L < end, joined.
    std::string subs(uint32_t begin, uint32_t end) const {
        // The levels and the values below must stay in the same order. A level outside the range
        // gives "-", while an unset one inside it gives an empty text. For dc-1 and rack-1-2,
        // subs(10, 40) is "dc-1//rack-1-2/-/-/-/".
        static constexpr uint32_t levels[] = {10, 20, 30, 40, 254, 255};
        const std::string* values[] = {&dc, &room, &rack, &body, &node, &disk};
        std::string out;
        for (size_t i = 0; i < 6; ++i) {
            out += (begin <= levels[i] && levels[i] < end) ? *values[i] : std::string("-");
            out += '/';
        }
        return out;
    }
};

// The cursor is the position in pdisks where the next search starts, so that groups do not all
// land on the first disk.
struct Domain {
    std::vector<size_t> pdisks;  // indexes into the PDisk list
    size_t cursor = 0;
};

struct Realm {
    std::vector<Domain> domains;
    size_t cursor = 0;
};

// Slot bookkeeping of one PDisk, shared by static groups and all pools. Placer changes used, which
// counts both kinds of slot against capacity; add_group hands out the two running slot ids.
struct DiskUse {
    uint32_t used = 0;
    uint32_t capacity = 0;
    uint32_t next_vslot = kFirstDynamicVSlot;
    uint32_t next_static_vslot = 0;
};

// Spreads groups over realms, domains and disks in turn, so that the load
// ends up even without searching the whole cluster for every group.
class Placer {
public:
    Placer(const NB::TGroupGeometry& geometry, std::vector<Realm> realms)
        : geometry_(geometry), realms_(std::move(realms)) {}

    // Chosen PDisk indexes in slot order (realm, domain, VDisk), or empty.
    std::vector<size_t> place(std::vector<DiskUse>& use) {
        // Tries the realms in turn from realm_cursor_, each at most once, so the realms of a group
        // differ. A realm that cannot hold its share is passed over. On success the slots are
        // already counted in use.
        std::vector<size_t> chosen;
        const size_t need_realms = geometry_.numfailrealms();
        size_t realms_taken = 0;
        for (size_t r = 0; r < realms_.size() && realms_taken < need_realms; ++r) {
            Realm& realm = realms_[(realm_cursor_ + r) % realms_.size()];
            auto picked = place_in_realm(realm, use);
            if (picked.empty()) continue;
            chosen.insert(chosen.end(), picked.begin(), picked.end());
            ++realms_taken;
        }
        if (realms_taken < need_realms) {
            // The realms found so far have booked their slots, so these are given back before the
            // group is given up.
            for (size_t index : chosen) --use[index].used;
            return {};
        }
        // Moves on by one realm, however many were taken. With three realms and three needed,
        // successive groups start in realms 0, 1 and 2.
        realm_cursor_ = (realm_cursor_ + 1) % std::max<size_t>(realms_.size(), 1);
        return chosen;
    }

private:
    // Does within a realm what place does over realms: picks distinct domains from the cursor on
    // and returns either a full share or nothing. A failed try undoes its slot counts, but cursors
    // moved in the domains stay moved.
    std::vector<size_t> place_in_realm(Realm& realm, std::vector<DiskUse>& use) {
        std::vector<size_t> chosen;
        const size_t need_domains = geometry_.numfaildomainsperfailrealm();
        const size_t need_disks = geometry_.numvdisksperfaildomain();
        size_t domains_taken = 0;
        size_t last = realm.cursor;
        for (size_t d = 0; d < realm.domains.size() && domains_taken < need_domains; ++d) {
            size_t at = (realm.cursor + d) % realm.domains.size();
            auto picked = place_in_domain(realm.domains[at], need_disks, use);
            if (picked.empty()) continue;
            chosen.insert(chosen.end(), picked.begin(), picked.end());
            ++domains_taken;
            last = at;
        }
        if (domains_taken < need_domains) {
            for (size_t index : chosen) --use[index].used;
            return {};
        }
        // Continues after the last domain taken. With ten domains and eight needed, the first
        // group takes 0 to 7 and the next one takes 8, 9 and 0 to 5.
        realm.cursor = (last + 1) % realm.domains.size();
        return chosen;
    }

    static std::vector<size_t> place_in_domain(Domain& domain, size_t need, std::vector<DiskUse>& use) {
        std::vector<size_t> chosen;
        for (size_t i = 0; i < domain.pdisks.size() && chosen.size() < need; ++i) {
            size_t at = (domain.cursor + i) % domain.pdisks.size();
            size_t index = domain.pdisks[at];
            // A full disk is passed over. With one disk needed out of three and the cursor at 2, a
            // full disk 2 leads to disk 0 and leaves the cursor at 1.
            if (use[index].used >= use[index].capacity) continue;
            ++use[index].used;
            chosen.push_back(index);
            domain.cursor = (at + 1) % domain.pdisks.size();
        }
        if (chosen.size() < need) {
            // Too few free disks: the slots booked above are given back, and the caller takes the
            // empty result as a sign to try the next domain.
            for (size_t index : chosen) --use[index].used;
            return {};
        }
        return chosen;
    }

    NB::TGroupGeometry geometry_;
    std::vector<Realm> realms_;
    size_t realm_cursor_ = 0;
};

// Sorts the eligible disks into realms and domains by location text. Each key joins the levels
// above the range with those inside it, so equal rack names in two data centres stay apart. With
// realm levels 10 to 10 no level is inside the range, and all disks fall into one realm.
std::vector<Realm> build_realms(const std::vector<size_t>& eligible,
                                const std::vector<DiskLocation>& locations,
                                const NB::TGroupGeometry& g, std::mt19937_64& rng) {
    std::map<std::string, std::map<std::string, std::vector<size_t>>> tree;
    for (size_t index : eligible) {
        const auto& loc = locations[index];
        std::string realm = loc.subs(0, g.realmlevelbegin()) + "|" +
                            loc.subs(g.realmlevelbegin(), g.realmlevelend());
        std::string domain = loc.subs(0, g.domainlevelbegin()) + "|" +
                             loc.subs(g.domainlevelbegin(), g.domainlevelend());
        tree[realm][domain].push_back(index);
    }
    std::vector<Realm> realms;
    for (auto& [realm_key, domains] : tree) {
        Realm realm;
        for (auto& [domain_key, disks] : domains) realm.domains.push_back({std::move(disks), 0});
        // The map yields domains in key order, so the result depends on the seed alone. Shuffling
        // keeps the groups of different pools from starting in the same racks.
        std::shuffle(realm.domains.begin(), realm.domains.end(), rng);
        realms.push_back(std::move(realm));
    }
    return realms;
}

// An empty type accepts any disk. An unknown name throws instead of quietly matching nothing.
bool type_matches(const NB::TBaseConfig::TPDisk& pdisk, const std::string& type) {
    if (type.empty()) return true;
    NB::EPDiskType wanted;
    if (!NB::EPDiskType_Parse(type, &wanted)) throw std::invalid_argument("unknown PDisk type '" + type + "'");
    return pdisk.type() == wanted;
}

}  // namespace

// Each setting is a repeated field that gets exactly one value here. The scrub period is 30 days
// in seconds, 2592000, and a margin of 150 promille is 15 percent.
NB::TUpdateSettings default_settings(uint32_t max_slots, bool donor_mode) {
    NB::TUpdateSettings s;
    s.add_defaultmaxslots(max_slots);
    s.add_enableselfheal(true);
    s.add_enabledonormode(donor_mode);
    s.add_scrubperiodicityseconds(30ull * 24 * 3600);
    s.add_pdiskspacemarginpromille(150);
    s.add_groupreservemin(0);
    s.add_groupreservepartppm(0);
    s.add_maxscrubbeddisksatonce(1);
    s.add_pdiskspacecolorborder(NB::TPDiskSpaceColor::GREEN);
    s.add_enablegrouplayoutsanitizer(false);
    s.add_allowmultiplerealmsoccupation(true);
    s.add_useselfheallocalpolicy(false);
    s.add_trytorelocatebrokendiskslocallyfirst(false);
    return s;
}

std::vector<Tablet> default_tablets(const std::vector<uint32_t>& node_ids, uint32_t data_tablets) {
    std::vector<Tablet> tablets;
    // Without nodes there is nowhere to put a tablet, and node() below would divide by zero.
    if (node_ids.empty()) return tablets;
    // Wraps around the node list, so a cluster of one or two nodes still gets all the system
    // tablets.
    auto node = [&](size_t k) { return node_ids[k % node_ids.size()]; };
    tablets.push_back({kControllerTabletId, "StorageController", "Active", true, 1, node(0)});
    tablets.push_back({72057594037968897ull, "Hive", "Active", true, 1, node(0)});
    tablets.push_back({72057594046316545ull, "Coordinator", "Active", true, 1, node(1)});
    tablets.push_back({72057594046382081ull, "Mediator", "Active", true, 1, node(2)});
    for (uint32_t k = 0; k < data_tablets; ++k) {
        // The last data tablet is a blob depot, so its killer has a target.
        std::string type = (k + 1 == data_tablets) ? "RuroRodad" : "DataShard";
        tablets.push_back({72075186224037888ull + k, type, "Active", true, 1 + k % 3, node(k)});
    }
    return tablets;
}


// Gives each node its own loopback address, with the last two octets between 1 and 254. Node 254
// has octets 1 and 254, node 255 goes on with 2 and 1, and node 64516 is the last that fits.
std::string node_address(uint32_t node_id) {
    if (node_id == 0 || node_id > 254u * 254u) throw std::invalid_argument("node id out of the address range");
    uint32_t n = node_id - 1;
    return "127.0." + std::to_string(1 + n / 254) + "." + std::to_string(1 + n % 254);
}

NB::TGroupGeometry species_geometry(const std::string& species) {
    struct Shape {
        const char* species;
        uint32_t realm_begin, realm_end, domain_begin, domain_end, realms, domains, vdisks;
    };
    // One realm spanning the cluster with rack-level domains, except
    // mirror-3-dc, whose realms are data centres.
    static constexpr Shape shapes[] = {
        {"none", 10, 10, 10, 40, 1, 1, 1},
        {"block-4-2", 10, 10, 10, 40, 1, 8, 1},
        {"mirror-3", 10, 10, 10, 40, 1, 4, 1},
        {"mirror-3of4", 10, 10, 10, 40, 1, 8, 1},
        {"mirror-3-dc", 10, 20, 10, 40, 3, 3, 1},
    };
    // A group has realms × domains × vdisks slots: 8 for block-4-2, 9 for mirror-3-dc. Domain
    // levels 10 to 40 cover data centre, room and rack, so two VDisks of a group in different
    // domains are never in the same rack.
    for (const auto& s : shapes) {
        if (species != s.species) continue;
        NB::TGroupGeometry g;
        g.set_realmlevelbegin(s.realm_begin);
        g.set_realmlevelend(s.realm_end);
        g.set_domainlevelbegin(s.domain_begin);
        g.set_domainlevelend(s.domain_end);
        g.set_numfailrealms(s.realms);
        g.set_numfaildomainsperfailrealm(s.domains);
        g.set_numvdisksperfaildomain(s.vdisks);
        return g;
    }
    throw std::invalid_argument("unknown erasure species '" + species + "'");
}

// Throws std::invalid_argument for an unknown type or species and when a group finds no room; the
// half-built state is then dropped. The options must give at least one data centre, rack, box and
// PDisk type, since these counts serve as divisors or list sizes.
ClusterState generate_cluster(const GeneratorOptions& o) {
    ClusterState state;
    state.sim_start = now_ms();
    std::mt19937_64 rng(o.seed);
    auto& base = state.base;

    // Nodes: contiguous runs per data centre, racks dealt in turn within one.
    std::vector<uint32_t> node_dc(o.nodes), node_rack(o.nodes);
    // Nodes dealt to each data centre so far, which gives the next rack number in it.
    std::vector<uint32_t> in_dc(o.data_centers, 0);
    for (uint32_t i = 0; i < o.nodes; ++i) {
        // Ten nodes over three data centres give runs of 4, 3 and 3. The product is taken in 64
        // bits so that it cannot overflow.
        uint32_t dc = static_cast<uint32_t>(uint64_t(i) * o.data_centers / o.nodes);
        node_dc[i] = dc;
        node_rack[i] = in_dc[dc]++ % o.racks_per_dc;
        auto* node = base.add_node();
        node->set_nodeid(i + 1);
        node->mutable_hostkey()->set_fqdn(node_address(i + 1));
        node->mutable_hostkey()->set_icport(kIcPort);
        node->mutable_hostkey()->set_nodeid(i + 1);
        auto* loc = node->mutable_location();
        loc->set_datacenter("dc-" + std::to_string(dc + 1));
        loc->set_module("");
        loc->set_rack("rack-" + std::to_string(dc + 1) + "-" + std::to_string(node_rack[i] + 1));
        loc->set_unit("");
        node->set_type(NB::NT_STATIC);
    }

    // PDisks.
    base.mutable_pdisk()->Reserve(static_cast<int>(o.nodes * o.pdisks_per_node));
    // These two lists run parallel to base.pdisk(): index k means the same disk in all three, and
    // the Placer's results are such indexes. A disk must therefore be added to all of them
    // together.
    std::vector<DiskLocation> locations;
    std::vector<DiskUse> use;
    // The space of one slot, taken as an equal share of the disk. The max avoids a division by
    // zero when no slots are configured.
    const uint64_t slot_size = o.pdisk_size / std::max<uint32_t>(o.slots_per_pdisk, 1);
    for (uint32_t i = 0; i < o.nodes; ++i) {
        for (uint32_t p = 1; p <= o.pdisks_per_node; ++p) {
            auto* pdisk = base.add_pdisk();
            pdisk->set_nodeid(i + 1);
            pdisk->set_pdiskid(p);
            char path[64];
            std::snprintf(path, sizeof path, "/dev/disk/by-partlabel/storage_%02u", p);
            pdisk->set_path(path);
            NB::EPDiskType type;
            // Types are dealt by PDisk id, the same way on each node: with two types, odd ids get
            // the first and even ids the second.
            if (!NB::EPDiskType_Parse(o.pdisk_types[(p - 1) % o.pdisk_types.size()], &type))
                throw std::invalid_argument("unknown PDisk type '" + o.pdisk_types[(p - 1) % o.pdisk_types.size()] + "'");
            pdisk->set_type(type);
            pdisk->set_sharedwithos(p == 1 ? NB::kTrue : NB::kFalse);
            pdisk->set_readcentric(NB::kFalse);
            pdisk->set_kind(0);
            // Setting the lowest bit keeps the guid from being 0.
            pdisk->set_guid(rng() | 1);
            // The box depends on the node alone, so all disks of a node share it. With two boxes,
            // nodes 1, 3 and 5 are in box 1.
            pdisk->set_boxid(1 + i % o.boxes);
            pdisk->set_drivestatus(NB::ACTIVE);
            pdisk->set_expectedslotcount(o.slots_per_pdisk);
            pdisk->set_decommitstatus(NB::DECOMMIT_NONE);
            std::string serial = "SN-" + std::to_string(i + 1) + "-" + std::to_string(p);
            pdisk->set_expectedserial(serial);
            pdisk->set_lastseenserial(serial);
            auto* m = pdisk->mutable_pdiskmetrics();
            m->set_totalsize(o.pdisk_size);
            // Starts at the full size; add_group takes off what each slot allocates.
            m->set_availablesize(o.pdisk_size);
            m->set_maxreadthroughput(type == NB::ROT ? 200'000'000 : 2'000'000'000);
            m->set_maxwritethroughput(type == NB::ROT ? 180'000'000 : 1'500'000'000);
            m->set_maxiops(type == NB::ROT ? 200 : 100'000);
            // The values follow the member order of DiskLocation, with room and body left empty.
            locations.push_back({"dc-" + std::to_string(node_dc[i] + 1), "",
                                 "rack-" + std::to_string(node_dc[i] + 1) + "-" + std::to_string(node_rack[i] + 1),
                                 "", std::to_string(i + 1), std::to_string(p)});
            use.push_back({0, o.slots_per_pdisk, kFirstDynamicVSlot, 0});
            auto* device = base.add_device();
            device->set_serialnumber(serial);
            device->set_boxid(pdisk->boxid());
            device->set_nodeid(i + 1);
            device->set_pdiskid(p);
            device->set_path(path);
            device->set_type(type);
            device->set_guid(pdisk->guid());
            device->set_lifestage(NB::TDriveLifeStage::ADDED_BY_VANTEL);
        }
    }

    std::uniform_real_distribution<double> jitter(0.8, 1.2);
    // Writes a group that has already been placed. The disks must come in the Placer's order,
    // since realm, domain and VDisk numbers are worked out from the position. The used counts are
    // left alone here, because place has raised them.
    auto add_group = [&](uint32_t group_id, const std::string& species, uint64_t box, uint64_t pool,
                         const NB::TGroupGeometry& g, const std::vector<size_t>& disks, bool is_static) {
        auto* group = base.add_group();
        group->set_groupid(group_id);
        group->set_groupgeneration(1);
        group->set_erasurespecies(species);
        group->set_boxid(box);
        group->set_storagepoolid(pool);
        group->set_seenoperational(true);
        group->set_operatingstatus(NB::TGroupStatus::FULL);
        group->set_expectedstatus(NB::TGroupStatus::FULL);
        const uint32_t domains = g.numfaildomainsperfailrealm(), vdisks = g.numvdisksperfaildomain();
        for (size_t k = 0; k < disks.size(); ++k) {
            const auto& pdisk = base.pdisk(static_cast<int>(disks[k]));
            auto& u = use[disks[k]];
            uint32_t vslot_id = is_static ? u.next_static_vslot++ : u.next_vslot++;
            if (is_static) {
                auto* mutable_pdisk = base.mutable_pdisk(static_cast<int>(disks[k]));
                mutable_pdisk->set_numstaticslots(mutable_pdisk->numstaticslots() + 1);
            }
            auto* id = group->add_vslotid();
            id->set_nodeid(pdisk.nodeid());
            id->set_pdiskid(pdisk.pdiskid());
            id->set_vslotid(vslot_id);
            auto* slot = base.add_vslot();
            *slot->mutable_vslotid() = *id;
            slot->set_groupid(group_id);
            slot->set_groupgeneration(1);
            slot->set_vdiskkind("Default");
            // Position k is split into three indexes. For mirror-3-dc, with 3 domains and 1 VDisk
            // each, k = 5 gives realm 5 / 3 = 1, domain 5 % 3 = 2 and VDisk 0.
            slot->set_failrealmidx(static_cast<uint32_t>(k / (domains * vdisks)));
            slot->set_faildomainidx(static_cast<uint32_t>(k / vdisks % domains));
            slot->set_vdiskidx(static_cast<uint32_t>(k % vdisks));
            // The jitter varies the load by up to a fifth either way: a fill of 0.5 gives 40 to 60
            // percent of the slot. The cap at slot_size keeps the unsigned subtraction for the
            // available size from wrapping.
            uint64_t allocated = std::min<uint64_t>(slot_size, static_cast<uint64_t>(o.fill * slot_size * jitter(rng)));
            slot->set_allocatedsize(allocated);
            auto* m = slot->mutable_vdiskmetrics();
            m->set_allocatedsize(allocated);
            m->set_availablesize(slot_size - allocated);
            slot->set_status("READY");
            slot->set_ready(true);
            auto* pm = base.mutable_pdisk(static_cast<int>(disks[k]))->mutable_pdiskmetrics();
            // Stops at 0, since the sizes are unsigned.
            pm->set_availablesize(pm->availablesize() > allocated ? pm->availablesize() - allocated : 0);
        }
    };

    // Static groups on the first PDisk of each node.
    if (o.static_groups > 0) {
        std::vector<size_t> first_disks;
        for (size_t k = 0; k < static_cast<size_t>(base.pdisk_size()); ++k)
            if (base.pdisk(static_cast<int>(k)).pdiskid() == 1) first_disks.push_back(k);
        std::string species;
        std::unique_ptr<Placer> placer;
        // The first species in this order with room for one group is used for all static groups.
        for (const char* candidate : {"mirror-3-dc", "block-4-2", "mirror-3", "none"}) {
            auto g = species_geometry(candidate);
            auto trial = std::make_unique<Placer>(g, build_realms(first_disks, locations, g, rng));
            // The trial works on a copy of the slot counts, so testing a species books nothing.
            auto probe = use;
            if (trial->place(probe).empty()) continue;
            species = candidate;
            // A new Placer is made because the trial has already moved the cursors of the first
            // one.
            placer = std::make_unique<Placer>(g, build_realms(first_disks, locations, g, rng));
            break;
        }
        if (!placer) throw std::invalid_argument("no room for static groups");
        auto g = species_geometry(species);
        for (uint32_t s = 0; s < o.static_groups; ++s) {
            auto disks = placer->place(use);
            // The trial proved room for a single group, so later ones can still run out.
            if (disks.empty()) throw std::invalid_argument("no room for static group " + std::to_string(s));
            add_group(s, species, 0, 0, g, disks, true);
        }
    }

    // Pools and their groups.
    uint32_t next_group = kDynamicGroupBase;
    // Pool ids count from 1 within each box: pools in boxes 1, 2 and 1 get ids 1, 1 and 2.
    std::map<uint64_t, uint64_t> next_pool_id;
    for (const auto& pool_plan : o.pools) {
        NB::TDefineStoragePool pool;
        pool.set_boxid(pool_plan.box_id);
        pool.set_storagepoolid(++next_pool_id[pool_plan.box_id]);
        pool.set_name(pool_plan.name);
        pool.set_erasurespecies(pool_plan.erasure_species);
        *pool.mutable_geometry() = species_geometry(pool_plan.erasure_species);
        pool.set_vdiskkind("Default");
        pool.set_kind(pool_plan.pdisk_type.empty() ? "any" : pool_plan.pdisk_type);
        pool.set_numgroups(pool_plan.num_groups);
        // The filter is added even when the plan names no type. It then has no property, just as
        // type_matches lets an empty type accept any disk.
        auto* filter = pool.add_pdiskfilter();
        if (!pool_plan.pdisk_type.empty()) {
            NB::EPDiskType type;
            if (!NB::EPDiskType_Parse(pool_plan.pdisk_type, &type))
                throw std::invalid_argument("unknown PDisk type '" + pool_plan.pdisk_type + "'");
            filter->add_property()->set_type(type);
        }
        pool.set_itemconfiggeneration(1);

        std::vector<size_t> eligible;
        for (size_t k = 0; k < static_cast<size_t>(base.pdisk_size()); ++k) {
            const auto& pdisk = base.pdisk(static_cast<int>(k));
            if (pdisk.boxid() == pool_plan.box_id && type_matches(pdisk, pool_plan.pdisk_type)) eligible.push_back(k);
        }
        // Each pool gets its own cursors and a new shuffle of the domains, but use is shared, so
        // slots taken by static groups and earlier pools stay taken.
        Placer placer(pool.geometry(), build_realms(eligible, locations, pool.geometry(), rng));
        for (uint32_t k = 0; k < pool_plan.num_groups; ++k) {
            auto disks = placer.place(use);
            if (disks.empty())
                throw std::invalid_argument("pool " + pool_plan.name + ": no room for group " + std::to_string(k + 1) +
                                            " of " + std::to_string(pool_plan.num_groups));
            // One counter runs through all pools and boxes, so group ids do not repeat. The id is
            // recorded both in the pool and in the group, and the two must agree.
            uint32_t group_id = next_group++;
            pool.mutable_existinggroups()->add_groupid(group_id);
            add_group(group_id, pool_plan.erasure_species, pool_plan.box_id, pool.storagepoolid(), pool.geometry(), disks,
                      false);
        }
        state.pools.push_back(std::move(pool));
    }

    // The default slot limit is the same number that each PDisk has as its expected slot count.
    state.settings = default_settings(o.slots_per_pdisk, o.donor_mode);
    std::vector<uint32_t> node_ids;
    for (uint32_t i = 1; i <= o.nodes; ++i) node_ids.push_back(i);
    state.tablets = default_tablets(node_ids, o.tablets);
    // Comes last, when nodes, disks, groups, pools, settings and tablets are all in the state.
    complete_runtime(state);
    return state;
}

}  // namespace sim
