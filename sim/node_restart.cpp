/*
 * Restarts a simulated node in two steps: its slots begin their life again within one controller
 * transaction, and after the commit the node's start time moves on and group health is noted. The
 * page function chooses the node, by parameter or by address, and turns bad requests away before
 * anything changes.
 */
#include "sim/node_restart.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/controller/group_status.h"
#include "sim/controller/slot_lifecycle.h"
#include "sim/health_history.h"

namespace sim {

void restart_node(ClusterState& state, const ControllerOptions& options, uint32_t node_id, TimeMs now) {
    ctl::Tx tx(state, options, now);
    for (int idx = 0; idx < state.base.vslot_size(); ++idx) {
        if (state.base.vslot(idx).vslotid().nodeid() != node_id) continue;
        ctl::TVSlot& slot = ctl::edit_vslot(tx, idx);
        ctl::start_slot_life(tx, slot, true);
        ctl::touch_group(tx, slot.groupid());
    }
    ctl::update_touched_groups(tx);
    ctl::commit(tx);
    NodeRuntime& runtime = ctl::node_runtime(state, node_id);
    // With now at 5000, a first restart gives 5000 and a second at the same moment gives 5001, so
    // the start time grows even when the clock stands still.
    runtime.start_time = std::max(now, runtime.start_time + 1);
    note_group_health(state, now);
}

PageResult restart_page(ClusterState& state, const ControllerOptions& options, std::optional<uint32_t> answering_node,
                        const Params& params, TimeMs now) {
    std::optional<uint32_t> node_id = answering_node;
    if (auto named = param(params, "node_id")) {
        // A named node replaces the answering one. A malformed name ends in 400 and does not fall
        // back to the node at the address.
        node_id = parse_decimal_u32(*named);
        if (!node_id) return {400, "bad node_id " + *named + "\n", "text/plain"};
    }
    if (!node_id || !state.nodes.count(*node_id)) return {404, "no node to restart\n", "text/plain"};
    restart_node(state, options, *node_id, now);
    const nlohmann::json answer = {{"NodeId", *node_id}, {"StartTime", state.nodes.at(*node_id).start_time}};
    return {200, answer.dump(), "application/json"};
}

}  // namespace sim
