// vdisk list: one table row per VDisk of the dynamic groups.

#include <cstdint>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/grouptool/vdisk_storage.h"
#include "lib/listing/listing_cells.h"
#include "lib/listing/snapshot_index.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::vdisk_list {

namespace {

using listing::enum_name;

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

// Per group: what every one of its rows shares.
struct GroupCells {
    const TGroup& group;
    table::Cell pool_name;
};

// One row's sources, looked up once: rows are made more than once (to sort,
// then to print), and index lookups in a million-entry map miss the cache.
// The controller lists every member's records; a missing one leaves its
// cells empty rather than failing the whole listing.
struct Member {
    const GroupCells* shared;
    const NSorvanBlobStorage::TVSlotId* id;
    // Looked up once every member is listed (see do_).
    const TVSlot* vslot = nullptr;
    const TPDisk* pdisk = nullptr;
    const std::string* fqdn = nullptr;
};

// Positions in COLUMNS.
enum Column : std::size_t {
    kVDiskId, kGroupId, kGroupGeneration, kNodePDiskId, kFqdn, kNodeId, kPDiskId, kPDiskDriveStatus,
    kPDiskDecommitStatus, kPDiskPath, kVSlotId, kVSlotStatus, kIsDonor, kFailRealmIdx, kFailDomainIdx, kVDiskIdx,
    kVDiskKind, kUsage, kUsedSize, kAvailableSize, kTotalSize, kPoolName, kBoxId, kPDiskPage, kVDiskPage, kReadOnly,
    kColumnCount
};

table::Cell make_cell(const Member& member, std::size_t column) {
    const TVSlot* vslot = member.vslot;
    const TPDisk* pdisk = member.pdisk;
    const auto& id = *member.id;
    const auto& group = member.shared->group;
    const auto of_vslot = [&](auto get) { return vslot ? table::Cell(get(*vslot)) : table::Cell(); };
    const auto of_pdisk = [&](auto get) { return pdisk ? table::Cell(get(*pdisk)) : table::Cell(); };
    const auto used = [&] { return vslot ? std::uint64_t{vslot->vdiskmetrics().allocatedsize()} : 0; };
    const auto available = [&] { return vslot ? std::uint64_t{vslot->vdiskmetrics().availablesize()} : 0; };
    switch (static_cast<Column>(column)) {
        case kVDiskId: return of_vslot([](const TVSlot& v) { return vdisk_id_text(get_vdisk_id(v)); });
        case kGroupId: return group.groupid();
        case kGroupGeneration: return of_vslot([](const TVSlot& v) { return v.groupgeneration(); });
        case kNodePDiskId: return pdisk_id_text(get_pdisk_id(id));
        case kFqdn: return member.fqdn ? table::Cell(*member.fqdn) : table::Cell();
        case kNodeId: return id.nodeid();
        case kPDiskId: return id.pdiskid();
        case kPDiskDriveStatus: return of_pdisk([](const TPDisk& p) { return enum_name(p.drivestatus()); });
        case kPDiskDecommitStatus: return of_pdisk([](const TPDisk& p) { return enum_name(p.decommitstatus()); });
        case kPDiskPath: return of_pdisk([](const TPDisk& p) { return p.path(); });
        case kVSlotId: return id.vslotid();
        case kVSlotStatus: return of_vslot([](const TVSlot& v) { return v.status(); });
        case kIsDonor: return of_vslot([&](const TVSlot& v) { return group.groupgeneration() != v.groupgeneration(); });
        case kFailRealmIdx: return of_vslot([](const TVSlot& v) { return v.failrealmidx(); });
        case kFailDomainIdx: return of_vslot([](const TVSlot& v) { return v.faildomainidx(); });
        case kVDiskIdx: return of_vslot([](const TVSlot& v) { return v.vdiskidx(); });
        case kVDiskKind: return of_vslot([](const TVSlot& v) { return v.vdiskkind(); });
        case kUsage:
            return listing::usage_fraction(static_cast<double>(used()), static_cast<double>(used() + available()));
        case kUsedSize: return used();
        case kAvailableSize: return available();
        case kTotalSize: return used() + available();
        case kPoolName: return member.shared->pool_name;
        case kBoxId: return of_pdisk([](const TPDisk& p) { return p.boxid(); });
        case kPDiskPage: return pdisk_page_path(id.pdiskid());
        case kVDiskPage: return vdisk_page_path(id.pdiskid(), id.vslotid());
        case kReadOnly: return of_vslot([](const TVSlot& v) { return v.readonly(); });
        case kColumnCount: break;
    }
    return {};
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

    // A million VSlots make a table too big to hold: cells are made as they
    // are printed, from each member's sources.
    std::vector<GroupCells> shared;
    shared.reserve(groups.size());
    std::size_t member_count = 0;
    for (const TGroup* group : groups) {
        member_count += group->vslotid_size();
    }
    std::vector<Member> members;
    members.reserve(member_count);
    for (const TGroup* group : groups) {
        const std::string* pool_name = pool_names.find({group->boxid(), group->storagepoolid()});
        shared.push_back({*group, pool_name ? table::Cell(*pool_name) : table::Cell()});
        for (const auto& id : group->vslotid()) {
            members.push_back({&shared.back(), &id});
        }
    }
    // Members come in group order and the records in node order, so every
    // lookup misses the cache: prefetch the table slots a few members ahead.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i + listing::kLookAhead < members.size()) {
            const auto& ahead = *members[i + listing::kLookAhead].id;
            vslots.prefetch(get_vslot_id(ahead));
            pdisks.prefetch(get_pdisk_id(ahead));
        }
        Member& member = members[i];
        member.vslot = listing::find_record(vslots, get_vslot_id(*member.id));
        member.pdisk = listing::find_record(pdisks, get_pdisk_id(*member.id));
        member.fqdn = fqdns.find(member.id->nodeid());
    }
    output.dump(table::RowSource{.count = members.size(),
                                 .columns = COLUMNS,
                                 .cell = [&](std::size_t row, std::size_t column) {
                                     return make_cell(members[row], column);
                                 },
                                 .prefetch =
                                     [&](std::size_t row) {
                                         __builtin_prefetch(members[row].vslot);
                                         __builtin_prefetch(members[row].pdisk);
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
