// vdisk list: one table row per VDisk of the dynamic groups.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/grouptool/vdisk_storage.h"
#include "lib/listing/listing_cells.h"
#include "lib/listing/member_records.h"
#include "lib/listing/pdisk_table.h"
#include "lib/listing/snapshot_index.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::vdisk_list {

namespace {

// The order is shared with the Column enum below, which make_cell uses to interpret a position. A
// column added, removed or moved here needs the same change there, or cells appear under the wrong
// heading.
const std::vector<std::string> COLUMNS = {
    "VDiskId",       "GroupId",       "GroupGeneration", "NodeId:PDiskId", "FQDN",         "NodeId",
    "PDiskId",       "PDiskDriveStatus", "PDiskDecommitStatus", "PDiskPath", "VSlotId",     "VSlotStatus",
    "IsDonor",       "FailRealmIdx",  "FailDomainIdx",   "VDiskIdx",       "VDiskKind",    "Usage",
    "UsedSize",      "AvailableSize", "TotalSize",       "PoolName",       "BoxId",        "PDiskPage",
    "VDiskPage",     "ReadOnly",
};

// Shown without --columns, -A or an option that adds columns.
const std::vector<std::string> DEFAULT_COLUMNS = {
    "VDiskId", "GroupId", "NodeId:PDiskId", "VSlotId", "VSlotStatus", "IsDonor", "ReadOnly",
};

// Keyed by column name, so each key has to be spelled exactly as in COLUMNS.
const table::ColUnits UNITS = {{"Usage", "%"}, {"UsedSize", "bytes"}, {"AvailableSize", "bytes"}, {"TotalSize", "bytes"}};

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-pdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with PDisk statuses"});
    parser.add_argument({"--show-vdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk usage"});
    // This output object exists only to declare the table options; do_ builds another one, with
    // the real columns and units, to print.
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

// Per group: what every one of its rows shares.
struct GroupCells {
    // Refers into the snapshot, which do_ keeps alive until the table is printed.
    const TGroup& group;
    // Points into the pool name map held by do_; null when the group's pool is not in that map,
    // which leaves the PoolName cell empty.
    const std::string* pool_name;
};

// One row's sources, looked up once: rows are made more than once (to sort,
// then to print), and index lookups in a million-entry map miss the cache.
// The controller lists every member's records; a missing one leaves its
// cells empty rather than failing the whole listing.
struct Member {
    // Address of an element of the `shared` vector in do_, valid only as long as that vector does
    // not reallocate.
    const GroupCells* shared;
    // Taken from the group's own member list, so it is there even when the VSlot record is
    // missing. That is why the node, PDisk, VSlot id and page cells can be filled for every
    // member.
    const NSorvanBlobStorage::TVSlotId* id;
    // Looked up once every member is listed (see do_).
    const TVSlot* vslot = nullptr;
    // Its PDisk record's place, -1 without one.
    listing::PDiskTable::Place pdisk = -1;
};

// Positions in COLUMNS.
enum Column : std::size_t {
    // Must follow COLUMNS entry by entry: kVDiskId is 0 as "VDiskId" is, and kUsage is 17 as
    // "Usage" is. kColumnCount comes last and so equals the number of columns, 26.
    kVDiskId, kGroupId, kGroupGeneration, kNodePDiskId, kFqdn, kNodeId, kPDiskId, kPDiskDriveStatus,
    kPDiskDecommitStatus, kPDiskPath, kVSlotId, kVSlotStatus, kIsDonor, kFailRealmIdx, kFailDomainIdx, kVDiskIdx,
    kVDiskKind, kUsage, kUsedSize, kAvailableSize, kTotalSize, kPoolName, kBoxId, kPDiskPage, kVDiskPage, kReadOnly,
    kColumnCount
};

// Cells borrow the answer's own texts; the texts made here (ids, pages)
// go to `texts`. Each case stores its cell in place: cells gathered into
// one temporary and copied from there stall the processor on every cell.
// The PDisks' cells, made when a row first shows one: most tables show none.
class LazyPDiskTable {
public:
    // Keeps only a reference, so `base` has to outlive this object.
    explicit LazyPDiskTable(const NSorvanBlobStorage::TBaseConfig& base) : base_(base) {}
    // The first call builds the table from the whole snapshot and later calls return the same one.
    // Callers test whether a PDisk cell is needed before calling, so that a listing without such
    // columns never pays for it.
    const listing::PDiskTable& get() {
        if (!table_) {
            table_.emplace(base_);
        }
        return *table_;
    }

private:
    const NSorvanBlobStorage::TBaseConfig& base_;
    // Empty until the first get().
    std::optional<listing::PDiskTable> table_;
};

// Fills `cell` for one member and one position in COLUMNS. Two guard switches run first and settle
// the cells whose record is missing, so the main switch can use `vslot` and `pdisk` without
// testing them in each case.
void make_cell(const Member& member, LazyPDiskTable& pdisks, const OrderedMap<std::uint32_t, std::string>& fqdns,
               std::size_t column, table::RowTexts& texts,
               table::CellRef& cell) {
    const TVSlot* vslot = member.vslot;
    const listing::PDiskTable::Place pdisk = member.pdisk;
    const auto& id = *member.id;
    const auto& group = member.shared->group;
    // Gives 0 without a VSlot record, so the size cells of such a member hold 0 instead of being
    // empty; the guard for a missing VSlot does not list them for that reason.
    const auto used = [&] { return vslot ? std::uint64_t{vslot->vdiskmetrics().allocatedsize()} : 0; };
    const auto available = [&] { return vslot ? std::uint64_t{vslot->vdiskmetrics().availablesize()} : 0; };
    // Scratch space that ends with this call. Texts written here must go through `texts.keep`
    // before a cell refers to them, or the cell would point at a dead buffer.
    char text[kIdTextMax];
    if (!vslot) {
        switch (static_cast<Column>(column)) {
            // The columns that dereference `vslot` in the main switch. A new column that does so
            // has to be listed here too, or a member without a record would dereference null.
            case kVDiskId: case kGroupGeneration: case kVSlotStatus: case kIsDonor: case kFailRealmIdx:
            case kFailDomainIdx: case kVDiskIdx: case kVDiskKind: case kReadOnly:
                cell = {};
                return;
            default:
                break;
        }
    }
    if (pdisk < 0) {
        switch (static_cast<Column>(column)) {
            // The columns that look up the PDisk table by place, where -1 is not a place.
            // Returning here also avoids building the table for a row that has no PDisk record.
            case kPDiskDriveStatus: case kPDiskDecommitStatus: case kPDiskPath: case kBoxId:
                cell = {};
                return;
            default:
                break;
        }
    }
    switch (static_cast<Column>(column)) {
        case kVDiskId:
            // The writer fills `text` and returns the length, and the pair makes the view that
            // `keep` stores. The other id and page cells work the same way.
            cell = texts.keep({text, write_vdisk_id_text(text, get_vdisk_id(*vslot))});
            return;
        case kGroupId: cell = group.groupid(); return;
        case kGroupGeneration: cell = vslot->groupgeneration(); return;
        case kNodePDiskId:
            cell = texts.keep({text, write_pdisk_id_text(text, get_pdisk_id(id))});
            return;
        case kFqdn:
            // A node missing from the map gives null and an empty cell. Otherwise the cell borrows
            // the map's own string, which lives in do_ for the whole printing.
            if (const std::string* fqdn = fqdns.find(id.nodeid())) {
                cell = *fqdn;
            } else {
                cell = {};
            }
            return;
        case kNodeId: cell = id.nodeid(); return;
        case kPDiskId: cell = id.pdiskid(); return;
        case kPDiskDriveStatus: cell = pdisks.get().drive_status(pdisk); return;
        case kPDiskDecommitStatus: cell = pdisks.get().decommit_status(pdisk); return;
        case kPDiskPath: cell = pdisks.get().path(pdisk); return;
        case kVSlotId: cell = id.vslotid(); return;
        case kVSlotStatus: cell = vslot->status(); return;
        // A member is a donor when its generation differs from the group's current one: group 5
        // with VSlot 4 gives true, 5 with 5 gives false.
        case kIsDonor: cell = group.groupgeneration() != vslot->groupgeneration(); return;
        case kFailRealmIdx: cell = vslot->failrealmidx(); return;
        case kFailDomainIdx: cell = vslot->faildomainidx(); return;
        case kVDiskIdx: cell = vslot->vdiskidx(); return;
        case kVDiskKind: cell = vslot->vdiskkind(); return;
        case kUsage:
            // The total is taken as used plus available: 30 used and 70 available pass 30 and 100.
            // Both are 0 when the metrics are empty or the record is missing, and that pair is
            // passed on as it is.
            cell = listing::usage_fraction(static_cast<double>(used()), static_cast<double>(used() + available()));
            return;
        case kUsedSize: cell = used(); return;
        case kAvailableSize: cell = available(); return;
        case kTotalSize: cell = used() + available(); return;
        case kPoolName:
            if (member.shared->pool_name) {
                cell = *member.shared->pool_name;
            } else {
                cell = {};
            }
            return;
        case kBoxId: cell = pdisks.get().box_id(pdisk); return;
        case kPDiskPage:
            cell = texts.keep({text, write_pdisk_page_path(text, id.pdiskid())});
            return;
        case kVDiskPage:
            cell = texts.keep({text, write_vdisk_page_path(text, id.pdiskid(), id.vslotid())});
            return;
        case kReadOnly: cell = vslot->readonly(); return;
        // Not a real column; it is listed so that the switch names every enumerator, and it falls
        // through to the empty cell below.
        case kColumnCount:
            break;
    }
    cell = {};
}

// What the cells of some columns read beyond the VSlot record: the
// prefetch stages bring in only that.
struct Reads {
    // All true until the `expect` callback in do_ narrows them. A needless prefetch costs time but
    // does not change a cell.
    bool pdisk = true;
    bool metrics = true;
    bool path = true;

    // Starts from nothing and adds what each wanted column needs: only kUsage gives `metrics`
    // alone, kPDiskPath gives `path` and `pdisk`, and kVSlotId gives none.
    static Reads of(std::span<const std::size_t> wanted) {
        Reads reads{false, false, false};
        for (const std::size_t column : wanted) {
            switch (static_cast<Column>(column)) {
                case kPDiskPath:
                    reads.path = true;
                    // The path is reached through the PDisk record, so wanting the path means
                    // wanting the record as well.
                    [[fallthrough]];
                case kPDiskDriveStatus: case kPDiskDecommitStatus: case kBoxId:
                    reads.pdisk = true;
                    break;
                case kUsage: case kUsedSize: case kAvailableSize: case kTotalSize:
                    reads.metrics = true;
                    break;
                default:
                    break;
            }
        }
        return reads;
    }
};

// A record's first two cache lines.
void prefetch_lines(const void* record) {
    // Members without a VSlot record pass null here.
    if (record != nullptr) {
        // Only a hint to the processor: it changes no result and does not fault, so a record
        // shorter than two lines does no harm.
        __builtin_prefetch(record);
        __builtin_prefetch(static_cast<const char*>(record) + 64);
    }
}

// Gathers pointers to every member's sources, then lets the table output call back for cells as it
// needs them. The snapshot, the maps and the vectors below are all borrowed by those callbacks, so
// they must stay in place until `dump` returns.
void do_(const ParsedArgs& args) {
    const auto snapshot = fetch_base_config_and_storage_pools();
    const auto& base = snapshot->BaseConfig;
    const auto groups = listing::dynamic_groups(base);
    const auto fqdns = build_node_fqdn_map(base);
    const auto pool_names = build_storage_pool_names_map(snapshot->StoragePools);

    // The options add to the default set and do not replace it, so `--show-vdisk-usage` shows the
    // seven default columns and four more.
    table::NameSet visible(DEFAULT_COLUMNS.begin(), DEFAULT_COLUMNS.end());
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
    // Needed for correctness, not only speed: members keep the addresses of these elements, and a
    // reallocation would leave them dangling. One element is pushed per group, so this capacity is
    // never exceeded.
    shared.reserve(groups.size());
    std::size_t member_count = 0;
    for (const TGroup* group : groups) {
        // Groups with 8 and 9 members make 17 rows. This reserve only saves regrowth, as nothing
        // keeps the address of a Member.
        member_count += group->vslotid_size();
    }
    std::vector<Member> members;
    members.reserve(member_count);
    for (const TGroup* group : groups) {
        // Pools are looked up by box id and pool id together; the result is null for a pool that
        // is not in the map.
        const std::string* pool_name = pool_names.find({group->boxid(), group->storagepoolid()});
        shared.push_back({*group, pool_name});
        for (const auto& id : group->vslotid()) {
            // `vslot` and `pdisk` keep their defaults, null and -1, until the block below fills
            // them.
            members.push_back({&shared.back(), &id});
        }
    }
    {
        // Matched to `members` by position alone: record i has to belong to member i, so both must
        // go through `groups` in the same order and through each group's ids in the same order.
        // The inner scope releases the records before the printing starts.
        const std::vector<listing::MemberRecords> records = listing::find_member_records(base, groups);
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i].vslot = records[i].vslot;
            members[i].pdisk = records[i].pdisk_place;
        }
    }
    LazyPDiskTable pdisk_table(base);
    // Shared by the callbacks below: `expect` writes it and the prefetch stages read it.
    Reads reads;
    output.dump(table::RowSource{.count = members.size(),
                                 .columns = COLUMNS,
                                 .cells =
                                     [&](std::size_t row, std::span<const std::size_t> wanted,
                                         table::RowTexts& texts, std::span<table::CellRef> out) {
                                         // May run more than once for the same row, so it only
                                         // reads the member and derives everything else again.
                                         const Member& member = members[row];
                                         for (std::size_t k = 0; k < wanted.size(); ++k) {
                                             // `out[k]` belongs to column `wanted[k]`; k counts
                                             // the wanted columns, while the value in `wanted` is
                                             // the position in COLUMNS.
                                             make_cell(member, pdisk_table, fqdns, wanted[k], texts, out[k]);
                                         }
                                     },
                                 .prefetch = {
                                     // The records, whose fields run past their first cache line.
                                     [&](std::size_t row) {
                                         prefetch_lines(members[row].vslot);
                                         // The flag is tested before `get()`, because that call
                                         // would build the PDisk table even when no PDisk column
                                         // is wanted.
                                         if (reads.pdisk && members[row].pdisk >= 0) {
                                             pdisk_table.get().prefetch(members[row].pdisk);
                                         }
                                     },
                                     // What they point to: the VSlot's metrics, the characters of the PDisk's path.
                                     [&](std::size_t row) {
                                         const TVSlot* vslot = members[row].vslot;
                                         if (reads.metrics && vslot) {
                                             // Finding the metrics' address reads the VSlot
                                             // record, so this waits for the stage after the one
                                             // that fetched the record.
                                             __builtin_prefetch(&vslot->vdiskmetrics());
                                         }
                                         if (reads.path && members[row].pdisk >= 0) {
                                             pdisk_table.get().prefetch_path(members[row].pdisk);
                                         }
                                     },
                                 },
                                 .expect = [&](std::span<const std::size_t> wanted) { reads = Reads::of(wanted); }},
                args);
}

}  // namespace

}  // namespace vantel::cmd::vdisk_list

namespace vantel::cmd {

// Holds only the addresses of the two column vectors, which is what allows constant
// initialization. The vectors themselves are filled at program start, so another static
// initializer must not count on reading names through these pointers.
constinit const CommandUnit vantel_cmd_vdisk_list{
    .name = "vantel_cmd_vdisk_list",
    .description = "List vdisks",
    .add_options = &vdisk_list::add_options,
    .do_ = &vdisk_list::do_,
    .columns = &vdisk_list::COLUMNS,
    .default_columns = &vdisk_list::DEFAULT_COLUMNS,
};

}  // namespace vantel::cmd
