// cluster list: one row of counts of hosts, nodes, pools, groups, VDisks,
// boxes and PDisks.

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cmd/units.h"
#include "lib/common/ids.h"
#include "lib/common/snapshot.h"
#include "lib/listing/listing_cells.h"
#include "lib/table/table_output.h"

namespace vantel::cmd::cluster_list {

namespace {

using listing::put;

// These names are repeated as literals in do_'s put_count calls, so a renamed column has to change
// in both places.
const std::vector<std::string> COLUMNS = {"Hosts", "Nodes", "Pools", "Groups", "VDisks", "Boxes", "PDisks"};

void add_options(ArgumentParser& parser) {
    table::TableOutput({}).add_options(parser);
}

// Packs two 32-bit ids into one set key.
std::uint64_t pair_key(std::uint32_t high, std::uint32_t low) {
    // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. For
    // example, high 1 and low 1000 give 4294967296 + 1000 = 4294968296, and no other pair gives
    // that key.
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

void do_(const ParsedArgs& args) {
    // All counts come from this one snapshot, so they describe the same state of the cluster.
    const auto snapshot = fetch_base_config_and_storage_pools();
    const auto& base = snapshot->BaseConfig;

    std::unordered_set<std::string> hosts;
    std::unordered_set<std::uint32_t> nodes;
    for (const auto& node : base.node()) {
        // Hosts are told apart by FQDN and nodes by id: three nodes on two machines give Hosts 2
        // and Nodes 3.
        hosts.insert(node.hostkey().fqdn());
        nodes.insert(node.nodeid());
    }
    std::set<std::pair<std::uint64_t, std::uint64_t>> pools;
    std::unordered_set<std::uint64_t> boxes;
    for (const auto& pool : snapshot->StoragePools) {
        // A pool is identified together with its box, so pool 1 of box 1 and pool 1 of box 2 count
        // as two.
        pools.emplace(pool.boxid(), pool.storagepoolid());
        // Boxes are collected from the pools, so a box counts once however many pools it has.
        boxes.insert(pool.boxid());
    }
    std::unordered_set<std::uint32_t> groups;
    for (const auto& group : base.group()) {
        groups.insert(group.groupid());
    }
    std::vector<VSlotId> vdisks;
    vdisks.reserve(base.vslot_size());
    for (const auto& vslot : base.vslot()) {
        vdisks.push_back(get_vslot_id(vslot.vslotid()));
    }
    // std::unique drops only adjacent duplicates, so the ids must be sorted first.
    std::sort(vdisks.begin(), vdisks.end());
    vdisks.erase(std::unique(vdisks.begin(), vdisks.end()), vdisks.end());
    std::unordered_set<std::uint64_t> pdisks;
    for (const auto& pdisk : base.pdisk()) {
        // The PDisk id is paired with its node id, so equal PDisk ids on different nodes stay
        // separate.
        pdisks.insert(pair_key(pdisk.nodeid(), pdisk.pdiskid()));
    }

    // A count with nothing to count leaves its column out.
    table::Rows rows(1);
    const auto put_count = [&](const char* column, std::size_t count) {
        if (count > 0) {
            put(rows[0], column, static_cast<std::uint64_t>(count));
        }
    };
    put_count("Hosts", hosts.size());
    put_count("Nodes", nodes.size());
    put_count("Pools", pools.size());
    put_count("Groups", groups.size());
    put_count("VDisks", vdisks.size());
    put_count("Boxes", boxes.size());
    put_count("PDisks", pdisks.size());

    const table::NameSet visible(COLUMNS.begin(), COLUMNS.end());
    table::TableOutput({.cols_order = COLUMNS, .default_visible_columns = visible}).dump(rows, args);
}

}  // namespace

}  // namespace vantel::cmd::cluster_list

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_list{
    .name = "vantel_cmd_cluster_list",
    .description = "List cluster",
    .add_options = &cluster_list::add_options,
    .do_ = &cluster_list::do_,
    .columns = &cluster_list::COLUMNS,
    .default_columns = &cluster_list::COLUMNS,
};

}  // namespace vantel::cmd
