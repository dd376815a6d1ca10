// group take-snapshot: stream group metadata into a file.

#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/common/progress_line.h"
#include "lib/bs_layout/blob_storage_layout.h"
#include "lib/common/shared_options.h"
#include "lib/grouptool/group_snapshot.h"

namespace vantel::cmd::group_take_snapshot {

namespace {

using bs_layout::BlobStorageLayout;
using grouptool::SnapshotSource;

void add_options(ArgumentParser& parser) {
    add_group_ids_option(parser, true);
    parser.add_argument({"--output"},
                        {.type = Conversion::WriteBinaryFile, .required = true, .help = "Path to output binary file"});
    add_basic_format_options(parser);
}

// The nodes of every slot, donor slots included.
std::vector<bs_layout::NodeId> nodes_holding_slots(const BlobStorageLayout& layout) {
    std::set<std::uint32_t> numbers;
    for (const auto& [id, vslot] : layout.vslots) {
        numbers.insert(id.pdisk_id().node_id().value());
    }
    std::vector<bs_layout::NodeId> nodes;
    for (const std::uint32_t number : numbers) {
        nodes.emplace_back(number);
    }
    return nodes;
}

// The slots of the requested groups: groups in configuration order, slots
// in the group's order, indexed by their position.
std::vector<SnapshotSource> get_endpoints(const BlobStorageLayout& layout, const std::set<std::int64_t>& group_ids) {
    std::vector<SnapshotSource> sources;
    for (const auto& [id, group] : layout.groups) {
        if (!group_ids.contains(id.value())) {
            continue;
        }
        std::uint32_t index = 0;
        for (const bs_layout::VSlot* vslot : group->vslots_of_group) {
            const bs_layout::VSlotId slot = vslot->id();
            sources.push_back({.group_id = id.value(),
                               .index = index++,
                               .node_id = slot.pdisk_id().node_id().value(),
                               .pdisk_id = slot.pdisk_id().value(),
                               .vslot_id = slot.value(),
                               .host = vslot->pdisk->node->node_mon_endpoint});
        }
    }
    return sources;
}

void do_(const ParsedArgs& args) {
    const FileArg& output = args.get_file("output");
    const std::vector<std::int64_t> ids = args.get_int_list("group_ids");

    BlobStorageLayout layout;
    layout.fetch_node_mon_endpoints(nodes_holding_slots(layout));
    const std::vector<SnapshotSource> sources = get_endpoints(layout, {ids.begin(), ids.end()});

    grouptool::SnapshotWriter writer(output.get());
    ProgressLine progress("take-snapshot", sources.size(), "VDisks");
    const auto failures = grouptool::stream_vdisks(sources, writer, REPORT_WORKERS,
                                                   [&](std::size_t done, std::size_t failed) {
                                                       progress.update(done, failed);
                                                   });
    progress.clear();

    // A stream that broke off leaves its VDisk incomplete in the file: say
    // which ones, after the others have finished.
    bool complete = true;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (!failures[i]) {
            continue;
        }
        complete = false;
        const SnapshotSource& source = sources[i];
        std::cerr << "ERROR: snapshot of GroupId# " + std::to_string(source.group_id) + " index " +
                         std::to_string(source.index) + " VSlotId# " + std::to_string(source.node_id) + ":" +
                         std::to_string(source.pdisk_id) + ":" + std::to_string(source.vslot_id) +
                         " is incomplete: " + *failures[i] + "\n";
    }
    std::cerr << std::flush;
    // A failed write left the file short of records: check() throws, and
    // --output keeps what it held. Otherwise the file takes its place, with
    // every complete record of the incomplete VDisks as well.
    writer.check();
    output.finish();
    if (!complete) {
        exit_process(1);
    }
}

}  // namespace

}  // namespace vantel::cmd::group_take_snapshot

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_take_snapshot{
    .name = "vantel_cmd_group_take_snapshot",
    .description = "Take snapshot of groups metadata",
    .add_options = &group_take_snapshot::add_options,
    .do_ = &group_take_snapshot::do_,
};

}  // namespace vantel::cmd
