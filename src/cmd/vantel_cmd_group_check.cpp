// group check: check the layout of groups against their pools' geometry.

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "cmd/units.h"
#include "lib/arg_parser/process_exit.h"
#include "lib/commands/errors.h"
#include "lib/common/shared_options.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/common/status_output.h"
#include "lib/grouptool/check_group.h"

namespace vantel::cmd::group_check {

namespace {

void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    MutuallyExclusiveGroup& check = parser.add_mutually_exclusive_group(true);
    check.add_argument({"--failure-model"}, {.action = Action::StoreTrue, .help = "Check failure model of groups"});
    add_basic_format_options(parser);
}

// Where each node stands: its location and the rack label printed for it.
struct NodePlace {
    Location location;
    std::string rack_label;  // DataCenter::Rack
};

std::map<std::uint32_t, NodePlace> node_places(const NSorvanBlobStorage::TBaseConfig& base) {
    std::map<std::uint32_t, NodePlace> places;
    for (const auto& node : base.node()) {
        places[node.nodeid()] = {Location::from_location(node.location(), node.nodeid()),
                                 node.location().datacenter() + "::" + node.location().rack()};
    }
    return places;
}

// A node missing from the configuration stands nowhere in particular.
const NodePlace& place_of(const std::map<std::uint32_t, NodePlace>& places, std::uint32_t node_id) {
    static const NodePlace nowhere{Location::from_location({}, 0), "::"};
    const auto it = places.find(node_id);
    return it == places.end() ? nowhere : it->second;
}

Location pdisk_location(const std::map<std::uint32_t, NodePlace>& places, const PDiskId& id) {
    const auto& [node_id, pdisk_id] = id;
    Location location = place_of(places, node_id).location;
    location.node = node_id;
    location.disk = pdisk_id;
    return location;
}

using BoxLevels = std::tuple<std::uint64_t, GeometryLevels>;

// The locations of each pool's box decomposed under the pool's levels, once
// per distinct box and levels. Only the `wanted` PDisks are decomposed: a
// check compares the ids of its group's locations with one another, and
// those ids are equal exactly where the locations' parts are, whatever
// other locations were numbered beside them.
std::map<BoxLevels, std::map<Location, PDiskLocation>> decompose_pool_boxes(
    const Snapshot& snapshot, const std::map<std::uint32_t, NodePlace>& places, const std::set<PDiskId>& wanted) {
    std::map<std::uint64_t, std::vector<Location>> box_locations;
    for (const auto& pool : snapshot.StoragePools) {
        box_locations[pool.boxid()];
    }
    for (const auto& pdisk : snapshot.BaseConfig.pdisk()) {
        if (!wanted.contains(get_pdisk_id(pdisk))) {
            continue;
        }
        if (const auto it = box_locations.find(pdisk.boxid()); it != box_locations.end()) {
            it->second.push_back(pdisk_location(places, get_pdisk_id(pdisk)));
        }
    }
    std::map<BoxLevels, std::map<Location, PDiskLocation>> decomposed;
    for (const auto& pool : snapshot.StoragePools) {
        const BoxLevels key{pool.boxid(), GeometryLevels::of(pool.geometry())};
        if (!decomposed.contains(key)) {
            decomposed[key] = decompose_location_map_by_levels(std::get<1>(key), box_locations[pool.boxid()]);
        }
    }
    return decomposed;
}

std::string short_id_text(const VDiskIdShort& id) {
    return std::to_string(std::get<0>(id)) + ":" + std::to_string(std::get<1>(id)) + ":" +
           std::to_string(std::get<2>(id));
}

// The rack labels of the group's VDisks in short-id order, one line per fail realm.
std::string rack_lines(std::vector<TVSlot> vslots, const std::map<std::uint32_t, NodePlace>& places) {
    std::sort(vslots.begin(), vslots.end(),
              [](const TVSlot& a, const TVSlot& b) { return get_vdisk_id_short(a) < get_vdisk_id_short(b); });
    std::string text;
    for (std::size_t i = 0; i < vslots.size(); ++i) {
        if (i > 0) {
            text += vslots[i].failrealmidx() != vslots[i - 1].failrealmidx() ? "\n" : " ";
        }
        text += place_of(places, vslots[i].vslotid().nodeid()).rack_label;
    }
    return vslots.empty() ? text : text + "\n";
}

struct GroupContext {
    const TStoragePool& pool;
    const std::map<Location, PDiskLocation>& box_locations;
    const std::map<std::uint32_t, NodePlace>& places;
    const OrderedMap<PDiskId, TPDisk>& pdisk_map;
    const OrderedMap<VSlotId, TVSlot>& vslot_map;
};

// The layout violations of one group. A VDisk on a PDisk outside the pool's
// box has no place in the box's decomposition: that is a violation in
// itself, and the rest of the group is still checked.
std::optional<std::string> layout_violations(const std::vector<TVSlot>& vslots, const GroupContext& context) {
    GroupLocations located;
    std::vector<std::string> outside;
    for (const TVSlot& vslot : vslots) {
        const PDiskId pdisk_id = get_pdisk_id(vslot.vslotid());
        const auto it = context.box_locations.find(pdisk_location(context.places, pdisk_id));
        if (it != context.box_locations.end()) {
            located.emplace_back(get_vdisk_id_short(vslot), it->second);
        } else {
            outside.push_back("PDisk " + pdisk_id_text(pdisk_id) + " of VDisk \"" +
                              short_id_text(get_vdisk_id_short(vslot)) + "\" is outside box " +
                              std::to_string(context.pool.boxid()));
        }
    }
    std::optional<std::string> violations = check_group(located);
    for (const std::string& text : outside) {
        violations = violations ? *violations + ", " + text : text;
    }
    return violations;
}

std::string check_pool_group(const TGroup& group, const GroupContext& context) {
    const std::string name = "Group " + std::to_string(group.groupid()) + " from " + context.pool.name();
    const std::vector<TVSlot> vslots = vslots_of_group(group, context.vslot_map);
    std::string report;
    if (const auto violations = layout_violations(vslots, context)) {
        report += name + " is ill-formed: " + *violations + "\n" + rack_lines(vslots, context.places);
    }
    for (const TVSlot& vslot : vslots) {
        const TPDisk* pdisk = context.pdisk_map.find(get_pdisk_id(vslot.vslotid()));
        if (pdisk == nullptr || !pdisk_matches_storage_pool(*pdisk, context.pool)) {
            report += name + " contains incorrect PDisk\n";
        }
    }
    return report;
}

// Every id is checked against the configuration before any group is.
std::set<std::uint32_t> requested_group_ids(const ParsedArgs& args) {
    std::set<std::uint32_t> ids;
    for (const std::int64_t id : args.get_int_list("group_ids")) {
        if (id < 0 || id > std::int64_t(UINT32_MAX)) {
            throw GeneralError("Unknown group with id " + std::to_string(id));
        }
        ids.insert(static_cast<std::uint32_t>(id));
    }
    return ids;
}

void do_(const ParsedArgs& args) {
    const auto snapshot = fetch_base_config_and_storage_pools();
    const NSorvanBlobStorage::TBaseConfig& base = snapshot->BaseConfig;
    // Groups of no pool (static ones) are accepted here but never visited below.
    const auto groups_by_pool = build_storage_pool_groups_map(base, requested_group_ids(args));

    // Only the records that the requested groups name are looked up.
    std::set<VSlotId> members;
    std::set<PDiskId> member_pdisks;
    for (const auto& [pool, groups] : groups_by_pool) {
        for (const TGroup& group : groups) {
            for (const auto& id : group.vslotid()) {
                members.insert(get_vslot_id(id));
                member_pdisks.insert(get_pdisk_id(id));
            }
        }
    }
    const auto places = node_places(base);
    const auto decomposed = decompose_pool_boxes(*snapshot, places, member_pdisks);
    const auto pdisk_map = build_pdisk_map(base, &member_pdisks);
    const auto vslot_map = build_vslot_map(base, &members);

    std::string report;
    for (const TStoragePool& pool : snapshot->StoragePools) {
        const auto* groups = groups_by_pool.find({pool.boxid(), pool.storagepoolid()});
        if (groups == nullptr) {
            continue;
        }
        const GroupContext context{pool, decomposed.at({pool.boxid(), GeometryLevels::of(pool.geometry())}),
                                   places, pdisk_map, vslot_map};
        for (const TGroup& group : *groups) {
            report += check_pool_group(group, context);
        }
    }
    print_status(args, report.empty(), report);
    if (!report.empty()) {
        exit_process(1);
    }
}

}  // namespace

}  // namespace vantel::cmd::group_check

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_check{
    .name = "vantel_cmd_group_check",
    .description = "Check groups",
    .add_options = &group_check::add_options,
    .do_ = &group_check::do_,
};

}  // namespace vantel::cmd
