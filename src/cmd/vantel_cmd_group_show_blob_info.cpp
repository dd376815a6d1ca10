// group show blob-info: what the VDisks of a group know about one blob.

#include <cstdint>
#include <exception>
#include <string>

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/transport/fetch.h"
#include "lib/common/json_cell.h"
#include "lib/common/node_monitoring.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/common/status_output.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::group_show_blob_info {

namespace {

using NodeMonMap = OrderedMap<std::uint32_t, std::string>;

// Asks the VDisks of one group about a single blob and prints a row for each blob entry they
// return. do_ hands the work to collect_rows, which resolves the group and the monitoring
// endpoints of the nodes, then calls process_vslot for one slot after another. The rows are
// complete before printing starts, so a failure at one slot leads to an error status and exit code
// 1 instead of a partial table.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--group-id"}, {.type = Conversion::Integer, .required = true, .help = "Group id"});
    parser.add_argument({"--blob-id"}, {.type = Conversion::Text,
                                        .required = true,
                                        .help = "Blob id, e.g. [72075186224037917:2020:4:2:72707:6337498:0]"});
    table::TableOutput({}).add_options(parser);
}

// A missing member, or a blob entry that is not an object, raises an error that names the slot as
// node:pdisk:vslot, so that a malformed answer can be traced to its VDisk. A member that is
// present but null still goes to json_cell.
table::Cell member_cell(const nlohmann::json& blob, const char* name, const TVSlot& vslot) {
    const auto it = blob.find(name);
    if (it == blob.end()) {
        throw GeneralError("getblob answer of VSlot " + std::to_string(vslot.vslotid().nodeid()) + ":" +
                           std::to_string(vslot.vslotid().pdiskid()) + ":" + std::to_string(vslot.vslotid().vslotid()) +
                           " has a blob without \"" + name + "\"");
    }
    return json_cell(*it);
}

// The rows of one slot: the blobs its "getblob" page lists.
table::Rows process_vslot(const TVSlot& vslot, const NodeMonMap& node_mon_map, const std::string& blob_id) {
    const auto& id = vslot.vslotid();
    const std::string* endpoint = node_mon_map.find(id.nodeid());
    // A node without an endpoint fails the whole command; skipping its slot would look as if the
    // VDisk knew nothing of the blob.
    if (endpoint == nullptr) {
        throw GeneralError("No monitoring endpoint of node " + std::to_string(id.nodeid()));
    }
    FetchOptions options;
    options.repeat = repeatable();  // a page that only reads
    // Both ends of the range carry the same id, which narrows the listing to that one blob.
    options.params = {{"node_id", std::to_string(id.nodeid())}, {"pdisk_id", std::to_string(id.pdiskid())},
                      {"vslot_id", std::to_string(id.vslotid())}, {"from", blob_id}, {"to", blob_id},
                      {"internals", "yes"}};
    options.explicit_host = *endpoint;
    const std::string body = fetch_raw("vdisk/json/getblob", options);
    // The parser refuses text that is not valid UTF-8.
    const nlohmann::json answer = nlohmann::json::parse(body);
    table::Rows rows;
    // An answer without this member gives no rows and no error, so the slot is simply absent from
    // the table.
    const auto blobs = answer.find("logoblobs");
    if (blobs == answer.end()) {
        return rows;
    }
    for (const auto& blob : *blobs) {
        rows.push_back({{"BlobId", member_cell(blob, "id", vslot)},
                        {"Status", member_cell(blob, "status", vslot)},
                        {"Ingress", member_cell(blob, "ingress", vslot)}});
    }
    return rows;
}

table::Rows collect_rows(const ParsedArgs& args) {
    const std::int64_t group_id = args.get_int("group_id");
    const auto base = fetch_base_config();
    const auto groups = build_group_map(*base);
    // The range is checked before the cast, because narrowing wraps: 4294967296 would turn into 0
    // and pick group 0.
    const TGroup* group =
        group_id >= 0 && group_id <= UINT32_MAX ? groups.find(static_cast<std::uint32_t>(group_id)) : nullptr;
    if (group == nullptr) {
        throw GeneralError("Unknown group with id " + std::to_string(group_id));
    }
    const NodeMonMap node_mon_map = fetch_node_mon_map();
    const std::string blob_id = args.get_string("blob_id");
    table::Rows rows;
    for (const TVSlot& vslot : vslots_of_group(*group, build_vslot_map(*base))) {
        for (auto& row : process_vslot(vslot, node_mon_map, blob_id)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void do_(const ParsedArgs& args) {
    try {
        table::Rows rows = collect_rows(args);
        // Without rows nothing is printed, not even an empty table, and the command still ends
        // normally.
        if (!rows.empty()) {
            table::TableOutput({.cols_order = {"BlobId", "Status", "Ingress"}}).dump(rows, args);
        }
    } catch (const std::exception& e) {
        print_status(args, false, e.what());
        exit_process(1);
    }
}

}  // namespace

}  // namespace vantel::cmd::group_show_blob_info

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_group_show_blob_info{
    .name = "vantel_cmd_group_show_blob_info",
    .description = "Get blob information from group",
    .add_options = &group_show_blob_info::add_options,
    .do_ = &group_show_blob_info::do_,
};

}  // namespace vantel::cmd
