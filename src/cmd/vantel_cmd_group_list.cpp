// group list: one table row per dynamic group with its VSlot counts and sizes.

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include <google/protobuf/text_format.h>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/common/status_output.h"
#include "lib/listing/listing_cells.h"
#include "lib/listing/snapshot_index.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_list {

namespace {

using listing::enum_name;
using listing::put;

// Fixed columns in display order. Counters for statuses outside NAMED_STATUSES are not listed
// here; make_row adds them to the rows that have such VSlots.
const std::vector<std::string> COLUMNS = {
    "GroupId", "BoxId:PoolId", "PoolName", "BoxId", "PoolId", "Generation", "ErasureSpecies", "ExpectedStatus",
    "OperatingStatus", "SeenOperational", "VDisks_TOTAL", "VDisks_READY", "VDisks_ERROR", "VDisks_REPLICATING",
    "VDisks_INIT_PENDING", "Usage", "UsedSize", "AvailableSize", "TotalSize", "VirtualGroupState",
    "VirtualGroupName", "RuroRodadId", "ErrorReason", "DecommitStatus",
};

// Shown without --columns, -A or an option that adds columns.
const std::vector<std::string> DEFAULT_COLUMNS = {
    "GroupId", "BoxId:PoolId", "PoolName", "Generation", "ErasureSpecies", "OperatingStatus", "VDisks_TOTAL",
};

// Each entry needs a matching "VDisks_" column in COLUMNS. make_row goes by this list twice: to
// fill the fixed counters, and to leave them out when it adds the extra ones.
const std::vector<std::string> NAMED_STATUSES = {"READY", "ERROR", "REPLICATING", "INIT_PENDING"};

const table::ColUnits UNITS = {{"Usage", "%"}, {"UsedSize", "bytes"}, {"AvailableSize", "bytes"}, {"TotalSize", "bytes"}};

// The two --show options only widen the set of visible columns. --virtual-groups-only also changes
// the fetch, since do_ passes it on to the snapshot call.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--show-vdisk-status"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk status"});
    parser.add_argument({"--show-vdisk-usage"}, {.action = Action::StoreTrue, .help = "Show columns with VDisk usage"});
    parser.add_argument({"--virtual-groups-only"}, {.action = Action::StoreTrue, .help = "Show only virtual groups"});
    table::TableOutput({.col_units = table::ColUnits{}}).add_options(parser);
}

// What the VSlots of one group add up to.
struct GroupTotals {
    std::uint64_t used = 0;
    std::uint64_t available = 0;
    // Equals the sum of the counts in by_status, as do_ raises both for each VSlot it accepts.
    std::uint64_t vdisks = 0;
    std::map<std::string, std::uint64_t> by_status;  // VSlot Status text -> count
};

// Renders the whole VSlot record in protobuf text format, for the messages about VSlots that do_
// leaves out of the totals.
std::string vslot_text(const TVSlot& vslot) {
    std::string text;
    google::protobuf::TextFormat::PrintToString(vslot, &text);
    return text;
}

// Builds the row in a fixed sequence: known cells first, then the filling of gaps, then the usage.
// The visible set is needed here as well as in the table output, because filling the gaps depends
// on it.
table::Row make_row(const TGroup& group, const GroupTotals& totals,
                    const OrderedMap<StoragePoolKey, std::string>& pool_names, const table::NameSet& visible) {
    table::Row row;
    row.entries.reserve(COLUMNS.size());
    put(row, "GroupId", group.groupid());
    put(row, "BoxId:PoolId", listing::box_pool_text(group.boxid(), group.storagepoolid()));
    // The controller names the pool of every group; an unknown one stays empty.
    const std::string* pool_name = pool_names.find({group.boxid(), group.storagepoolid()});
    put(row, "PoolName", pool_name ? table::Cell(*pool_name) : table::Cell());
    put(row, "BoxId", group.boxid());
    put(row, "PoolId", group.storagepoolid());
    put(row, "Generation", group.groupgeneration());
    put(row, "ErasureSpecies", group.erasurespecies());
    put(row, "ExpectedStatus", enum_name(group.expectedstatus()));
    put(row, "OperatingStatus", enum_name(group.operatingstatus()));
    put(row, "SeenOperational", group.seenoperational());
    // A group without VSlots gets no total here, so the cell still counts as missing when
    // fill_missing_with_zero runs.
    if (totals.vdisks > 0) {
        put(row, "VDisks_TOTAL", totals.vdisks);
    }
    // Only statuses that occur get a cell: with six VSlots READY and two in ERROR, VDisks_READY is
    // 6, VDisks_ERROR is 2, and the other two cells are left to the filling step.
    for (const auto& status : NAMED_STATUSES) {
        if (const auto it = totals.by_status.find(status); it != totals.by_status.end()) {
            put(row, "VDisks_" + status, it->second);
        }
    }
    put(row, "Usage", 0.0);  // computed below, once the row is complete
    put(row, "UsedSize", totals.used);
    put(row, "AvailableSize", totals.available);
    // The total is derived from the two sums, not reported by the controller: 30 bytes used and 70
    // available give 100.
    put(row, "TotalSize", totals.used + totals.available);
    if (group.has_virtualgroupinfo()) {
        const auto& info = group.virtualgroupinfo();
        put(row, "VirtualGroupState", enum_name(info.state()));
        put(row, "VirtualGroupName", info.name());
        put(row, "RuroRodadId", info.rurorodadid());
        put(row, "ErrorReason", info.errorreason());
        put(row, "DecommitStatus", enum_name(info.decommitstatus()));
    }
    // Statuses outside the named four get counter columns of their own.
    for (const auto& [status, count] : totals.by_status) {
        // Without this test the named statuses would be put into the row a second time.
        if (std::find(NAMED_STATUSES.begin(), NAMED_STATUSES.end(), status) == NAMED_STATUSES.end()) {
            put(row, "VDisks_" + status, count);
        }
    }
    // Has to come after every other put, since a cell added later would still look missing at this
    // point.
    listing::fill_missing_with_zero(row, visible);
    // Replaces the 0.0 placed in Usage above, so the size cells must already be in the row.
    listing::set_usage_from_sizes(row);
    return row;
}

void do_(const ParsedArgs& args) {
    const bool virtual_only = args.get_bool("virtual_groups_only");
    const auto snapshot = fetch_base_config_and_storage_pools(false, virtual_only);
    const auto& base = snapshot->BaseConfig;
    // This list and the next hold pointers rather than copies, so the snapshot must outlive the
    // building of the rows.
    const auto groups = listing::dynamic_groups(base);
    // The VSlot index is a temporary that is gone after this statement, so the resulting pointers
    // must not lead into it.
    const auto vslots = listing::distinct_vslots(base, listing::index_vslots(base));
    const auto pool_names = build_storage_pool_names_map(snapshot->StoragePools);

    const bool all = args.get_bool("all_columns");
    // This set serves twice: as the table's default columns and as the argument that steers zero
    // filling in make_row. Asking for all columns therefore has to add the status and usage
    // columns here too.
    table::NameSet visible(DEFAULT_COLUMNS.begin(), DEFAULT_COLUMNS.end());
    if (args.get_bool("show_vdisk_status") || all) {
        visible.insert({"VDisks_READY", "VDisks_ERROR", "VDisks_REPLICATING", "VDisks_INIT_PENDING"});
    }
    if (args.get_bool("show_vdisk_usage") || all) {
        visible.insert({"Usage", "UsedSize", "AvailableSize", "TotalSize"});
    }
    // The virtual group columns join the set only with this flag; asking for all columns does not
    // add them here.
    if (virtual_only) {
        visible.insert({"VirtualGroupState", "VirtualGroupName", "RuroRodadId", "ErrorReason", "DecommitStatus"});
    }
    const table::TableOutput output({
        .cols_order = COLUMNS,
        .col_units = UNITS,
        .default_visible_columns = visible,
    });

    // Runs parallel to groups: totals[i] belongs to groups[i]. A group that no VSlot names keeps
    // its zeros.
    std::vector<GroupTotals> totals(groups.size());
    std::unordered_map<std::uint32_t, std::size_t> position;  // group id -> index in map order
    position.reserve(groups.size());
    for (const TGroup* group : groups) {
        // The current size serves as the next index: the first group gets 0, the second 1. This
        // needs distinct group ids, since a repeated one would not be inserted and the later
        // indices would fall behind groups.
        position.emplace(group->groupid(), position.size());
    }
    for (const TVSlot* slot : vslots) {
        const TVSlot& vslot = *slot;
        // Tested before the lookup because groups holds dynamic groups only. A VSlot of a static
        // group is expected and noted just in verbose mode, while an unknown dynamic group is
        // reported unless output is quiet.
        if (!is_dynamic_group(vslot.groupid())) {
            print_if_verbose(args, "Skipping non dynamic group " + std::to_string(vslot.groupid()) + " of vslot " +
                                       vslot_text(vslot));
            continue;
        }
        const auto it = position.find(vslot.groupid());
        if (it == position.end()) {
            print_if_not_quiet(args, "Unknown group id " + std::to_string(vslot.groupid()) + " of vslot " +
                                         vslot_text(vslot));
            continue;
        }
        // A reference, so the sums land in the vector itself. A status seen for the first time
        // starts from zero in by_status.
        GroupTotals& sum = totals[it->second];
        sum.used += vslot.vdiskmetrics().allocatedsize();
        sum.available += vslot.vdiskmetrics().availablesize();
        ++sum.vdisks;
        ++sum.by_status[vslot.status()];
    }

    table::Rows rows;
    rows.reserve(groups.size());
    // Goes over the groups, not the VSlots, so a group without any VSlot still gets its row, and
    // the rows keep the order of groups.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        rows.push_back(make_row(*groups[i], totals[i], pool_names, visible));
    }
    output.dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::group_list

namespace vantel::cmd {

// Holds addresses only, which allows constant initialization; the column vectors themselves are
// filled later, at dynamic initialization.
constinit const CommandUnit vantel_cmd_group_list{
    .name = "vantel_cmd_group_list",
    .description = "List groups",
    .add_options = &group_list::add_options,
    .do_ = &group_list::do_,
    .columns = &group_list::COLUMNS,
    .default_columns = &group_list::DEFAULT_COLUMNS,
};

}  // namespace vantel::cmd
