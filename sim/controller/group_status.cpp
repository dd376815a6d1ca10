/*
 * Builds a list of members from a group's slots, their PDisks and what the nodes report, and
 * derives health from it through the fail model. A command checks a group before it edits anything
 * and touches the group afterwards. The touched groups are then recomputed together from the state
 * the transaction has reached by that point.
 */
#include "sim/controller/group_status.h"

#include "sim/controller/lookup.h"

namespace sim::ctl {

namespace {

// Each value adds a condition to the one before: the disk holds data, the VDisk is also ready, it
// also takes writes. A ready read-only VDisk on a good disk works for data but not for writes.
enum class Counting { disks, data, writes };

std::vector<MemberState> states(const std::vector<Member>& members, Counting counting) {
    std::vector<MemberState> out;
    out.reserve(members.size());
    for (const auto& m : members) {
        bool working = m.pdisk_ok;
        if (counting != Counting::disks) working = working && m.ready;
        if (counting == Counting::writes) working = working && !m.read_only;
        out.push_back({m.realm, m.domain, working});
    }
    return out;
}

std::string group_text(const TGroup& group) { return "GroupId# " + std::to_string(group.groupid()); }

}  // namespace

bool slot_is_ready(const ClusterState& state, const TVSlot& slot) {
    // A status held by the controller decides alone; the node's report counts only when that
    // status is empty.
    if (!slot.status().empty()) return slot.status() == "READY";
    const VDiskRuntime* runtime = nullptr;
    if (auto node = state.nodes.find(slot.vslotid().nodeid()); node != state.nodes.end()) {
        auto it = node->second.vdisks.find({slot.vslotid().pdiskid(), slot.vslotid().vslotid()});
        if (it != node->second.vdisks.end()) runtime = &it->second;
    }
    const EffectiveVDisk reported = effective_vdisk(slot, runtime);
    return reported.vdisk_state == "OK" && reported.replicated;
}

bool pdisk_holds_data(const ClusterState& state, const TPDisk& pdisk) {
    // BROKEN overrides whatever the node reports. Other drive statuses, such as FAULTY, do not
    // matter here.
    if (pdisk.drivestatus() == NSorvanBlobStorage::BROKEN) return false;
    auto node = state.nodes.find(pdisk.nodeid());
    const std::string reported =
        effective_pdisk_state(node == state.nodes.end() ? nullptr : &node->second, pdisk.pdiskid());
    // Every reported state with this ending counts as lost, for example DeviceIoError.
    return !reported.ends_with("Error");
}

std::vector<Member> group_members(Tx& tx, const TGroup& group) {
    std::vector<Member> out;
    out.reserve(group.vslotid_size());
    for (const auto& id : group.vslotid()) {
        Member m;
        m.key = key_of(id);
        m.slot = find_vslot(tx, m.key);
        if (m.slot < 0) {
            // A member the configuration lost holds nothing.
            m.pdisk_ok = m.ready = false;
            out.push_back(m);
            continue;
        }
        const TVSlot& slot = tx.state.base.vslot(m.slot);
        m.realm = slot.failrealmidx();
        m.domain = slot.faildomainidx();
        const int pdisk = find_pdisk(tx, m.key.pdisk_key());
        // A slot whose PDisk has no record counts as being on a failed disk.
        m.pdisk_ok = pdisk >= 0 && pdisk_holds_data(tx.state, tx.state.base.pdisk(pdisk));
        m.ready = slot_is_ready(tx.state, slot);
        m.read_only = slot.readonly();
        out.push_back(m);
    }
    return out;
}

Health operating_health(const TGroup& group, const std::vector<Member>& members) {
    return group_health(group.erasurespecies(), states(members, Counting::writes));
}

Health expected_health(const TGroup& group, const std::vector<Member>& members) {
    return group_health(group.erasurespecies(), states(members, Counting::disks));
}

// Works on one snapshot of the members: it judges them as they are, marks those the change would
// stop as not ready, and judges them again. Nothing in the state is edited, so the caller still
// has to make the change.
void check_group_change(Tx& tx, const TGroup& group, const std::function<bool(const Member&)>& fails_after,
                        bool refuse_disintegrated) {
    auto members = group_members(tx, group);
    const std::string& species = group.erasurespecies();
    const bool data_before = keeps_data(species, states(members, Counting::data));
    if (refuse_disintegrated && !data_before && !tx.flags.ignore_disintegrated)
        fail(TStatus::kMayLoseData, "Group is disintegrated " + group_text(group));
    const Health before = operating_health(group, members);
    for (auto& m : members)
        if (fails_after(m)) m.ready = false;
    const bool data_after = keeps_data(species, states(members, Counting::data));
    const Health after = operating_health(group, members);
    // Only a new loss is refused here. The health comparison relies on the enum growing worse with
    // its value: a block-4-2 group going from one failure to two is refused as PARTIAL to
    // DEGRADED, while one that was DEGRADED and stays so passes.
    if (data_before && !data_after) {
        if (!tx.flags.ignore_fail_model) fail(TStatus::kMayLoseData, "Group may lose data " + group_text(group));
    } else if (after >= NSorvanBlobStorage::TGroupStatus::DEGRADED && after > before && !tx.flags.ignore_degraded) {
        fail(TStatus::kMayGetDegraded, "Group may become degraded " + group_text(group));
    }
}

// The ids form a set, so a group touched by several commands is recomputed once per update.
void touch_group(Tx& tx, uint32_t group_id) { tx.touched_groups.insert(group_id); }

void update_touched_groups(Tx& tx) {
    for (uint32_t group_id : tx.touched_groups) {
        const int idx = find_group(tx, group_id);
        // A touched group may no longer exist by the time of the update.
        if (idx < 0) continue;
        const TGroup& group = tx.state.base.group(idx);
        if (group.vslotid_size() == 0) continue;   // virtual groups follow their own states
        const auto members = group_members(tx, group);
        const Health operating = operating_health(group, members);
        const Health expected = expected_health(group, members);
        // Once set, this stays set, even if the group disintegrates later.
        const bool seen = group.seenoperational() || operating != NSorvanBlobStorage::TGroupStatus::DISINTEGRATED;
        // Unchanged groups are skipped before edit_group, so they add no journaled edit.
        if (operating == group.operatingstatus() && expected == group.expectedstatus() &&
            seen == group.seenoperational())
            continue;
        TGroup& edited = edit_group(tx, idx);
        edited.set_operatingstatus(operating);
        edited.set_expectedstatus(expected);
        edited.set_seenoperational(seen);
    }
    tx.touched_groups.clear();
}

}  // namespace sim::ctl
