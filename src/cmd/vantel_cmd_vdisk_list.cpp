// vdisk list: one table row per VDisk of the dynamic groups.

#include <cstdint>
#include <cstdio>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/listing/listing_cells.h"
#include "lib/listing/snapshot_index.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::vdisk_list {

namespace {

using listing::enum_name;
using listing::put;

const std::vector<std::string> COLUMNS = {
    "VDiskId",       "GroupId",       "GroupGeneration", "NodeId:PDiskId", "FQDN",         "NodeId",
    "PDiskId",       "PDiskDriveStatus", "PDiskDecommitStatus", "PDiskPath", "VSlotId",     "VSlotStatus",
    "IsDonor",       "FailRealmIdx",  "FailDomainIdx",   "VDiskIdx",       "VDiskKind",    "Usage",
    "UsedSize",      "AvailableSize", "TotalSize",       "PoolName",       "BoxId",        "PDiskPage",
    "VDiskPage",     "ReadOnly",
};

const table::ColUnits UNITS = {{"Usage", "%"}, {"UsedSize", "bytes"}, {"AvailableSize", "bytes"}, {"TotalSize", "bytes"}};

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-pdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk statuses"});
    parser.add_argument({"--show-vdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk usage"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

std::string pdisk_page(std::uint32_t pdisk_id) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "actors/pdisks/pdisk%09u", pdisk_id);
    return buffer;
}

std::string vdisk_page(std::uint32_t pdisk_id, std::uint32_t vslot_id) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "actors/vdisks/vdisk%09u_%09u", pdisk_id, vslot_id);
    return buffer;
}

// Per group: what every one of its rows shares.
struct GroupCells {
    const TGroup& group;
    table::Cell pool_name;
};

struct Lookups {
    const OrderedMap<std::uint32_t, std::string>& fqdns;
    const listing::PDiskIndex& pdisks;
    const listing::VSlotIndex& vslots;
};

// The controller lists every member's records; a missing one leaves its
// cells empty rather than failing the whole listing.
void make_row(const GroupCells& shared, const NSorvanBlobStorage::TVSlotId& id, const Lookups& lookups,
              table::Row& row) {
    const TVSlot* vslot = listing::find_record(lookups.vslots, get_vslot_id(id));
    const TPDisk* pdisk = listing::find_record(lookups.pdisks, get_pdisk_id(id));
    const std::string* fqdn = lookups.fqdns.find(id.nodeid());
    const auto cell_of_vslot = [&](auto get) { return vslot ? table::Cell(get(*vslot)) : table::Cell(); };
    const auto cell_of_pdisk = [&](auto get) { return pdisk ? table::Cell(get(*pdisk)) : table::Cell(); };

    row.entries.reserve(COLUMNS.size());
    put(row, "VDiskId", cell_of_vslot([](const TVSlot& v) { return vdisk_id_text(get_vdisk_id(v)); }));
    put(row, "GroupId", shared.group.groupid());
    put(row, "GroupGeneration", cell_of_vslot([](const TVSlot& v) { return v.groupgeneration(); }));
    put(row, "NodeId:PDiskId", pdisk_id_text(get_pdisk_id(id)));
    put(row, "FQDN", fqdn ? table::Cell(*fqdn) : table::Cell());
    put(row, "NodeId", id.nodeid());
    put(row, "PDiskId", id.pdiskid());
    put(row, "PDiskDriveStatus", cell_of_pdisk([](const TPDisk& p) { return enum_name(p.drivestatus()); }));
    put(row, "PDiskDecommitStatus", cell_of_pdisk([](const TPDisk& p) { return enum_name(p.decommitstatus()); }));
    put(row, "PDiskPath", cell_of_pdisk([](const TPDisk& p) { return p.path(); }));
    put(row, "VSlotId", id.vslotid());
    put(row, "VSlotStatus", cell_of_vslot([](const TVSlot& v) { return v.status(); }));
    put(row, "IsDonor", cell_of_vslot([&](const TVSlot& v) {
            return shared.group.groupgeneration() != v.groupgeneration();
        }));
    put(row, "FailRealmIdx", cell_of_vslot([](const TVSlot& v) { return v.failrealmidx(); }));
    put(row, "FailDomainIdx", cell_of_vslot([](const TVSlot& v) { return v.faildomainidx(); }));
    put(row, "VDiskIdx", cell_of_vslot([](const TVSlot& v) { return v.vdiskidx(); }));
    put(row, "VDiskKind", cell_of_vslot([](const TVSlot& v) { return v.vdiskkind(); }));
    const std::uint64_t used = vslot ? vslot->vdiskmetrics().allocatedsize() : 0;
    const std::uint64_t available = vslot ? vslot->vdiskmetrics().availablesize() : 0;
    put(row, "Usage", listing::usage_fraction(static_cast<double>(used), static_cast<double>(used + available)));
    put(row, "UsedSize", used);
    put(row, "AvailableSize", available);
    put(row, "TotalSize", used + available);
    put(row, "PoolName", shared.pool_name);
    put(row, "BoxId", cell_of_pdisk([](const TPDisk& p) { return p.boxid(); }));
    put(row, "PDiskPage", pdisk_page(id.pdiskid()));
    put(row, "VDiskPage", vdisk_page(id.pdiskid(), id.vslotid()));
    put(row, "ReadOnly", cell_of_vslot([](const TVSlot& v) { return v.readonly(); }));
}

void do_(const ParsedArgs& args) {
    const auto snapshot = fetch_base_config_and_storage_pools();
    const auto& base = snapshot->BaseConfig;
    const auto groups = listing::dynamic_groups(base);
    const auto fqdns = build_node_fqdn_map(base);
    const auto pdisks = listing::index_pdisks(base);
    const auto vslots = listing::index_vslots(base);
    const auto pool_names = build_storage_pool_names_map(snapshot->StoragePools);

    table::NameSet visible = {"VDiskId", "GroupId", "NodeId:PDiskId", "VSlotId", "VSlotStatus", "IsDonor", "ReadOnly"};
    if (args.get_bool("show_pdisk_status")) {
        visible.insert({"PDiskDriveStatus", "PDiskDecommitStatus"});
    }
    if (args.get_bool("show_vdisk_usage")) {
        visible.insert({"Usage", "UsedSize", "AvailableSize", "TotalSize"});
    }
    const table::TableOutput output({
        .cols_order = COLUMNS,
        .col_units = UNITS,
        .default_visible_columns = visible,
    });

    // A million VSlots make a table too big to hold: rows are made as
    // they are printed, from each member's group and id.
    std::vector<GroupCells> shared;
    shared.reserve(groups.size());
    struct Member {
        const GroupCells* group;
        const NSorvanBlobStorage::TVSlotId* id;
    };
    std::vector<Member> members;
    std::size_t member_count = 0;
    for (const TGroup* group : groups) {
        member_count += group->vslotid_size();
    }
    members.reserve(member_count);
    for (const TGroup* group : groups) {
        const std::string* pool_name = pool_names.find({group->boxid(), group->storagepoolid()});
        shared.push_back({*group, pool_name ? table::Cell(*pool_name) : table::Cell()});
        for (const auto& vslot_id : group->vslotid()) {
            members.push_back({&shared.back(), &vslot_id});
        }
    }
    const Lookups lookups{fqdns, pdisks, vslots};
    output.dump(table::RowSource{.count = members.size(),
                                 .make = [&](std::size_t i, table::Row& row) {
                                     make_row(*members[i].group, *members[i].id, lookups, row);
                                 }},
                args);
}

}  // namespace

}  // namespace vantel::cmd::vdisk_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_list{
    .name = "vantel_cmd_vdisk_list",
    .description = "List vdisks",
    .add_options = &vdisk_list::add_options,
    .do_ = &vdisk_list::do_,
};

}  // namespace vantel::cmd
