/*
 * Keeps, for each group that was ever beyond its failure model, a flag and the times it fell and
 * recovered. note_group_health compares the present health with the stored flag and writes only
 * when the two differ, so the lists hold changes and not observations. Nothing is watched between
 * calls: a change is dated with the `now` of the call that notices it. The other functions turn
 * the records into a report and into the scenario form, and read the latter back.
 */
#include "sim/health_history.h"

#include <stdexcept>
#include <vector>

#include "sim/controller/fail_model.h"
#include "sim/controller/group_status.h"
#include "sim/scenario_numbers.h"

namespace sim {

namespace {

// A member counts as holding its data only when its PDisk is fine and its VSlot is ready; the
// species then decides whether the remaining members suffice.
bool keeps_data_now(ctl::Tx& tx, const ctl::TGroup& group) {
    std::vector<ctl::MemberState> states;
    for (const auto& member : ctl::group_members(tx, group))
        states.push_back({member.realm, member.domain, member.pdisk_ok && member.ready});
    return ctl::keeps_data(group.erasurespecies(), states);
}

std::vector<TimeMs> times(const nlohmann::json& value, const std::string& where) {
    std::vector<TimeMs> out;
    for (const auto& item : value) out.push_back(parse_u64(item, where));
    return out;
}

}  // namespace

void note_group_health(ClusterState& state, TimeMs now, bool only_beyond) {
    // Returns before setting up a transaction when no group is beyond, which keeps frequent calls
    // cheap.
    if (only_beyond) {
        bool any = false;
        for (const auto& [group_id, record] : state.health_history) any = any || record.beyond;
        if (!any) return;
    }
    const ControllerOptions options;
    ctl::Tx tx(state, options, now);
    for (const auto& group : state.base.group()) {
        if (group.vslotid_size() == 0) continue;
        auto found = state.health_history.find(group.groupid());
        // A group without a record has never been beyond.
        const bool was_beyond = found != state.health_history.end() && found->second.beyond;
        if (only_beyond && !was_beyond) continue;
        const bool beyond = !keeps_data_now(tx, group);
        // Calls at 1000, 2000 and 3000 that find a group beyond, beyond and recovered leave 1000
        // in beyond_at and 3000 in recovered_at.
        if (beyond == was_beyond) continue;
        // The record is created only here, at the first fall, so groups that never fell stay out
        // of the scenario form.
        GroupHealthRecord& record = state.health_history[group.groupid()];
        record.beyond = beyond;
        (beyond ? record.beyond_at : record.recovered_at).push_back(now);
    }
}

nlohmann::json health_history_json(const ClusterState& state) {
    nlohmann::json groups = nlohmann::json::array();
    for (const auto& group : state.base.group()) {
        if (group.vslotid_size() == 0) continue;
        // Groups without a record are still listed, with empty lists. EverBeyondFailModel comes
        // from beyond_at and so stays true after a recovery.
        GroupHealthRecord record;
        if (auto it = state.health_history.find(group.groupid()); it != state.health_history.end())
            record = it->second;
        groups.push_back({{"GroupId", group.groupid()},
                          {"BeyondFailModel", record.beyond},
                          {"EverBeyondFailModel", !record.beyond_at.empty()},
                          {"BeyondAt", record.beyond_at},
                          {"RecoveredAt", record.recovered_at}});
    }
    return {{"Groups", groups}};
}

// EverBeyondFailModel is left out because it follows from BeyondAt. Ids become text since JSON
// object keys are strings.
nlohmann::json health_history_scenario(const ClusterState& state) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [group_id, record] : state.health_history) {
        out[std::to_string(group_id)] = {{"BeyondFailModel", record.beyond},
                                         {"BeyondAt", record.beyond_at},
                                         {"RecoveredAt", record.recovered_at}};
    }
    return out;
}

void load_health_history(ClusterState& state, const nlohmann::json& value) {
    for (const auto& [id, item] : value.items()) {
        const std::string where = "health_history." + id;
        GroupHealthRecord record;
        // Fields left out keep their defaults, while an unknown one throws with its full path, so
        // a misspelt name is not dropped in silence.
        for (const auto& [key, field] : item.items()) {
            if (key == "BeyondFailModel") record.beyond = field.get<bool>();
            else if (key == "BeyondAt") record.beyond_at = times(field, where + ".BeyondAt");
            else if (key == "RecoveredAt") record.recovered_at = times(field, where + ".RecoveredAt");
            else throw std::invalid_argument(where + ": unknown field '" + key + "'");
        }
        // A record already held for this id is replaced, not merged.
        state.health_history[parse_id(id, "health_history")] = record;
    }
}

}  // namespace sim
