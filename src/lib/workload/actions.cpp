/*
 * Turns the switches and a view of one round into the list of actions on offer, without performing
 * any. build_actions walks the VSlots once and sorts them into one candidate list per operation,
 * then appends the lists that are not empty as grouped actions. Key additions and restarts follow,
 * for the nodes that restart_nodes selects. The order of the appends is the order of the result,
 * and the candidates hold their own copies of slots and node ids.
 */
#include "lib/workload/actions.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "lib/workload/vslot_gate.h"

namespace vantel {

namespace {

using TVSlot = NSorvanBlobStorage::TBaseConfig::TVSlot;

Candidate vslot_candidate(const char* what, Operation operation, const TVSlot& vslot) {
    Candidate candidate;
    candidate.label = std::string(what) + " vslot id: " + vslot_id_text(get_vslot_id(vslot.vslotid())) +
                      ", vdisk id: " + vdisk_label(vslot);
    candidate.operation = operation;
    candidate.vslot = vslot;
    return candidate;
}

// The format must hold exactly one %d, as the node id is the only argument given to snprintf.
// Labels are cut at 95 characters.
Candidate node_candidate(const char* format, Operation operation, std::uint32_t node_id) {
    char label[96];
    std::snprintf(label, sizeof(label), format, static_cast<int>(node_id));
    Candidate candidate;
    candidate.label = label;
    candidate.operation = operation;
    candidate.node_id = node_id;
    return candidate;
}

WorkloadAction plain(Candidate candidate) {
    WorkloadAction action;
    // The label is copied before the candidate is moved away; the other way round it would read a
    // moved-from string.
    action.label = candidate.label;
    action.candidates.push_back(std::move(candidate));
    return action;
}

// An empty list adds no action, so a grouped action has at least one candidate. pick relies on
// that: with no items, size() - 1 would wrap around.
void add_grouped(std::vector<WorkloadAction>& actions, const char* label, std::vector<Candidate> candidates) {
    if (!candidates.empty()) {
        actions.push_back(WorkloadAction{label, true, std::move(candidates)});
    }
}

}  // namespace

std::string vdisk_label(const TVSlot& vslot) {
    char label[64];
    // The longest result is 46 characters (eight hex digits and three signed ints), so 64 bytes
    // are enough.
    std::snprintf(label, sizeof(label), "[%08x:%d:%d:%d]", vslot.groupid(), static_cast<int>(vslot.failrealmidx()),
                  static_cast<int>(vslot.faildomainidx()), static_cast<int>(vslot.vdiskidx()));
    return label;
}

std::vector<std::uint32_t> restart_nodes(const std::map<std::uint32_t, std::int64_t>& start_times) {
    std::vector<std::pair<std::int64_t, std::uint32_t>> by_start;
    for (const auto& [node_id, start] : start_times) {
        by_start.emplace_back(start, node_id);
    }
    // Pairs compare by start time, then by node id, so nodes with equal start times come out in a
    // fixed order, lower id first.
    std::sort(by_start.begin(), by_start.end());
    std::vector<std::uint32_t> nodes;
    for (std::size_t i = 0; i < by_start.size() / 2; ++i) {
        nodes.push_back(by_start[i].second);
    }
    return nodes;
}

std::vector<WorkloadAction> build_actions(const WorkloadSwitches& switches, const RoundView& round) {
    std::vector<WorkloadAction> actions;
    if (switches.enable_kill_tablets) {
        actions.push_back(plain({"kill tablet", Operation::kill_tablet, {}, 0}));
    }
    if (switches.enable_kill_blob_depot) {
        actions.push_back(plain({"kill blob depot", Operation::kill_blob_depot, {}, 0}));
    }

    // Disturbing VDisks is for the minute after a restart, unless restarts
    // are off altogether.
    const bool vdisk_actions_open = round.recent_restarts > 0 || switches.disable_restarts;
    std::vector<Candidate> evicts, wipes, readonly, unreadonly;
    // The caller must have set base and can_act by now; both are used here without a check.
    for (const TVSlot& vslot : round.base->vslot()) {
        if (!is_dynamic_group(vslot.groupid())) {
            continue;
        }
        const VSlotId slot = get_vslot_id(vslot.vslotid());
        // Leaving read-only depends neither on can_act nor on vdisk_actions_open. A read-only slot
        // that passes the gate can therefore end up in all four lists.
        if (round.read_only.contains(slot) && !switches.disable_readonly) {
            unreadonly.push_back(vslot_candidate("un-readonly", Operation::unreadonly, vslot));
        }
        if (round.can_act(slot) && vdisk_actions_open) {
            if (!switches.disable_evicts) {
                evicts.push_back(vslot_candidate("evict", Operation::evict, vslot));
            }
            if (!switches.disable_wipes) {
                wipes.push_back(vslot_candidate("wipe", Operation::wipe, vslot));
            }
            if (!switches.disable_readonly) {
                readonly.push_back(vslot_candidate("readonly", Operation::readonly, vslot));
            }
        }
    }
    add_grouped(actions, "evict", std::move(evicts));
    add_grouped(actions, "wipe", std::move(wipes));
    add_grouped(actions, "readonly", std::move(readonly));
    add_grouped(actions, "un-readonly", std::move(unreadonly));

    std::vector<Candidate> restarts;
    // The limit holds back key additions as well as restarts: with a maximum of 3, two recent
    // restarts pass and three do not.
    if (round.start_times && round.recent_restarts < kMaxRecentRestarts) {
        for (const std::uint32_t node_id : restart_nodes(*round.start_times)) {
            if (switches.enable_pdisk_key_changes) {
                // Each node gets its own plain action, appended at once, while restarts are
                // collected into one group. That puts the key additions ahead of "restart".
                actions.push_back(
                    plain(node_candidate("add new pdisk key to node with id: %d", Operation::add_pdisk_key, node_id)));
            }
            if (!switches.disable_restarts) {
                restarts.push_back(node_candidate("restart node with id: %d", Operation::restart, node_id));
            }
        }
    }
    add_grouped(actions, "restart", std::move(restarts));
    return actions;
}

}  // namespace vantel
