/*
 * Answers the viewer pages with JSON about chosen nodes, and serves a page that lists or restarts
 * tablets and one that reads or sets a group's down marks. A viewer request is first planned,
 * which checks the entity and the node list, and then written in parts: each next() call appends
 * the entries of up to eight nodes and keeps the position and comma state for the following call.
 * Every part uses a fresh ReportBuilder, which fetches the current index of the state it is given.
 * viewer_page() runs both steps to the end and returns the body whole.
 */
#include "sim/node_pages.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace sim {

namespace NB = NSorvanBlobStorage;
using nlohmann::ordered_json;

namespace {

// Nodes whose reports one part of a streamed answer holds.
constexpr size_t kNodesPerPart = 8;

// Reported for a node whose host key has port 0, which is also what protobuf returns for a field
// that was not set.
constexpr int32_t kIcPortDefault = 19001;

// Numbers that pages without enums=1 report instead of state names.
int vdisk_state_number(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"Initial", 0},     {"LocalRecoveryError", 1}, {"SyncGuidRecovery", 2},
        {"SyncGuidRecoveryError", 3}, {"OK", 4},       {"PDiskError", 5},
    };
    // A name outside the table gives -1, which makes state_value() report the name itself even
    // without enums=1.
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

int pdisk_state_number(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"Initial", 0}, {"InitialFormatRead", 1}, {"InitialFormatReadError", 2}, {"InitialSysLogRead", 3},
        {"InitialSysLogReadError", 4}, {"InitialSysLogParseError", 5}, {"InitialCommonLogRead", 6},
        {"InitialCommonLogReadError", 7}, {"InitialCommonLogParseError", 8}, {"CommonLoggerInitError", 9},
        {"Normal", 10}, {"OpenFileError", 11}, {"ChunkQuotaError", 12}, {"DeviceIoError", 13},
        {"Missing", 252}, {"Timeout", 253}, {"NodeDisconnected", 254}, {"Unknown", 255},
    };
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

int tablet_state_number(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"Created", 0}, {"ResolveStateStorage", 1}, {"Candidate", 2}, {"BlockBlobStorage", 3},
        {"RebuildGraph", 4}, {"WriteZeroEntry", 5}, {"Restored", 6}, {"Discover", 7},
        {"Lock", 8}, {"Dead", 9}, {"Active", 10}, {"ResolveLeader", 11},
        {"Deleted", 12}, {"Stopped", 13},
    };
    auto it = numbers.find(name);
    return it == numbers.end() ? -1 : it->second;
}

// Unlike the state lookups, an unknown name gives 0 and not -1, so without enums=1 the Type of a
// tablet is a number in every case.
int tablet_type_number(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"StorageController", 1}, {"Hive", 2}, {"Coordinator", 3}, {"Mediator", 4},
        {"DataShard", 5}, {"RuroRodad", 6},
    };
    auto it = numbers.find(name);
    return it == numbers.end() ? 0 : it->second;
}

// A state as a name (enums=1) or as its number when it has one.
ordered_json state_value(const std::string& name, int number, bool enums) {
    // For example "Normal" with number 10 gives 10 without enums and "Normal" with them; a name
    // with number -1 stays a name in both cases.
    if (enums || number < 0) return name;
    return number;
}

struct Entity {
    const char* name;
    const char* section;
};
// Page name and the JSON key its entries go under. ReportBuilder::append() compares the same page
// names, so a new row here needs a branch there; without one the page would have an empty section.
constexpr Entity kEntities[] = {
    {"sysinfo", "SystemStateInfo"},   {"pdiskinfo", "PDiskStateInfo"},
    {"vdiskinfo", "VDiskStateInfo"},  {"tabletinfo", "TabletStateInfo"},
    {"bsgroupinfo", "BSGroupStateInfo"},
};

// ordered_json keeps the keys in the order given here. append_vdisks() writes the same five keys
// by hand, so a change to one belongs in the other.
ordered_json vdisk_id_json(uint32_t group, uint32_t generation, uint32_t ring, uint32_t domain, uint32_t vdisk) {
    return {{"GroupID", group}, {"GroupGeneration", generation}, {"Ring", ring}, {"Domain", domain},
            {"VDisk", vdisk}};
}

// Builds one node's section entries for an entity, from the records the
// index places on that node.
class ReportBuilder {
public:
    // Keeps references to the state and to its index, so a builder must not be used after the
    // state is gone or after another call has rebuilt the index. next() makes one for each part
    // for that reason.
    ReportBuilder(const ClusterState& state, bool enums, const Ports& ports)
        : state_(state), index_(node_index(state)), enums_(enums), ports_(ports) {}

    // Appends the node's entries to a list being written, each after a
    // comma once the list has one (`wrote`).
    void append(const std::string& entity, uint32_t node_id, std::string& out, bool& wrote) const {
        if (entity == "vdiskinfo") return append_vdisks(out, node_id, wrote);
        ordered_json list = ordered_json::array();
        if (entity == "sysinfo") add_sysinfo(list, node_id);
        else if (entity == "pdiskinfo") add_pdisks(list, node_id);
        else if (entity == "tabletinfo") add_tablets(list, node_id);
        else if (entity == "bsgroupinfo") add_groups(list, node_id);
        // `wrote` belongs to the caller and outlives this call, so the comma also falls correctly
        // between the entries of two nodes, and a node without entries leaves no stray comma.
        for (const auto& entry : list) {
            if (wrote) out += ',';
            wrote = true;
            out += entry.dump();
        }
    }

private:
    // An unknown node gets a shared empty entry, so callers can loop over its lists without a null
    // check; its record of -1 makes add_sysinfo() return early.
    const NodeIndex::Node& at(uint32_t node_id) const {
        static const NodeIndex::Node none;
        const auto* node = index_.node(node_id);
        return node ? *node : none;
    }

    // The node's records of a kind; a position the state has since dropped
    // or given to another node's record is left out.
    std::vector<const NB::TBaseConfig::TPDisk*> pdisks_of(uint32_t node_id) const {
        std::vector<const NB::TBaseConfig::TPDisk*> out;
        for (int pos : at(node_id).pdisks)
            if (pos < state_.base.pdisk_size() && state_.base.pdisk(pos).nodeid() == node_id)
                out.push_back(&state_.base.pdisk(pos));
        return out;
    }
    std::vector<const NB::TBaseConfig::TVSlot*> vslots_of(uint32_t node_id) const {
        std::vector<const NB::TBaseConfig::TVSlot*> out;
        for (int pos : at(node_id).vslots)
            if (pos < state_.base.vslot_size() && state_.base.vslot(pos).vslotid().nodeid() == node_id)
                out.push_back(&state_.base.vslot(pos));
        return out;
    }
    std::vector<const NB::TBaseConfig::TVSlot::TDonorDisk*> donors_of(uint32_t node_id) const {
        std::vector<const NB::TBaseConfig::TVSlot::TDonorDisk*> out;
        // The index gives positions of slots, not of donors. A slot with donors on nodes 3 and 5
        // is listed for both nodes, and the inner test picks the donor that belongs to the node
        // asked for.
        for (int pos : at(node_id).donors) {
            if (pos >= state_.base.vslot_size()) continue;
            for (const auto& donor : state_.base.vslot(pos).donors())
                if (donor.vslotid().nodeid() == node_id) out.push_back(&donor);
        }
        return out;
    }
    std::vector<const Tablet*> tablets_of(uint32_t node_id) const {
        std::vector<const Tablet*> out;
        for (int pos : at(node_id).tablets)
            if (static_cast<size_t>(pos) < state_.tablets.size() && state_.tablets[pos].node_id == node_id)
                out.push_back(&state_.tablets[pos]);
        return out;
    }

    // Null for a node without runtime data; callers must allow for that.
    const NodeRuntime* runtime(uint32_t node_id) const {
        auto it = state_.nodes.find(node_id);
        return it == state_.nodes.end() ? nullptr : &it->second;
    }

    void add_sysinfo(ordered_json& list, uint32_t node_id) const {
        const int record = at(node_id).record;
        // Nodes known from runtime data alone have record -1 and produce no entry. The other two
        // checks reject a position that no longer fits the state.
        if (record < 0 || record >= state_.base.node_size() || state_.base.node(record).nodeid() != node_id) return;
        const auto& node = state_.base.node(record);
        const auto* rt = runtime(node_id);
        // A start time of 0 counts as not set and falls back to the start of the simulation.
        TimeMs start = rt && rt->start_time ? rt->start_time : state_.sim_start;
        int32_t ic_port = node.hostkey().icport() ? node.hostkey().icport() : kIcPortDefault;
        list.push_back({
            {"NodeId", node_id},
            {"Host", node.hostkey().fqdn()},
            {"StartTime", std::to_string(start)},
            {"ChangeTime", std::to_string(start)},
            {"DataCenter", node.location().datacenter()},
            {"Rack", node.location().rack()},
            {"Endpoints", ordered_json::array({
                {{"Name", "ic"}, {"Address", ":" + std::to_string(ic_port)}},
                {{"Name", "http-mon"}, {"Address", ":" + std::to_string(ports_.mon)}},
                {{"Name", "grpc"}, {"Address", ":" + std::to_string(ports_.grpc)}},
            })},
            {"Roles", ordered_json::array({"Storage"})},
            {"SystemState", state_value("Green", 1, enums_)},
        });
    }

    void add_pdisks(ordered_json& list, uint32_t node_id) const {
        const auto* rt = runtime(node_id);
        for (const auto* pdisk : pdisks_of(node_id)) {
            // The state comes from the runtime data combined with the disk id, and `rt` may be
            // null here. The name is kept in a variable because both the name and its number are
            // needed below.
            std::string state = effective_pdisk_state(rt, pdisk->pdiskid());
            list.push_back({
                {"NodeId", node_id},
                {"PDiskId", pdisk->pdiskid()},
                {"Path", pdisk->path()},
                {"Guid", std::to_string(pdisk->guid())},
                {"Category", std::to_string(static_cast<int>(pdisk->type()))},
                {"TotalSize", std::to_string(pdisk->pdiskmetrics().totalsize())},
                {"AvailableSize", std::to_string(pdisk->pdiskmetrics().availablesize())},
                {"State", state_value(state, pdisk_state_number(state), enums_)},
                {"SerialNumber", pdisk->lastseenserial()},
            });
        }
    }

    // The busiest page of a big cluster, written as text directly: the
    // same bytes as its JSON document would dump.
    void append_vdisks(std::string& out, uint32_t node_id, bool& wrote) const {
        const auto* rt = runtime(node_id);
        const auto slots = vslots_of(node_id);
        // The largest uint64_t has 20 digits, so 24 characters are enough and the error code needs
        // no check. to_chars() writes no terminating zero, hence the append up to the returned
        // end.
        auto number = [&out](uint64_t value) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
            out.append(digits, end);
        };
        for (const auto* slot : slots) {
            const VDiskRuntime* vrt = nullptr;
            if (rt) {
                // Runtime data is keyed by disk id and slot id together, since a slot id alone may
                // recur on another disk of the node. Without an entry `vrt` stays null and
                // effective_vdisk() gets the slot record alone.
                auto it = rt->vdisks.find({slot->vslotid().pdiskid(), slot->vslotid().vslotid()});
                if (it != rt->vdisks.end()) vrt = &it->second;
            }
            const auto eff = effective_vdisk(*slot, vrt);
            if (wrote) out += ',';
            wrote = true;
            out += "{\"NodeId\":";
            number(node_id);
            out += ",\"PDiskId\":";
            number(slot->vslotid().pdiskid());
            out += ",\"VDiskSlotId\":";
            number(slot->vslotid().vslotid());
            out += ",\"VDiskId\":{\"GroupID\":";
            number(slot->groupid());
            out += ",\"GroupGeneration\":";
            number(eff.group_generation);
            out += ",\"Ring\":";
            number(slot->failrealmidx());
            out += ",\"Domain\":";
            number(slot->faildomainidx());
            out += ",\"VDisk\":";
            number(slot->vdiskidx());
            out += "},\"GroupGeneration\":";
            number(eff.group_generation);
            out += ",\"VDiskState\":";
            // dump() supplies the quotes where they are needed: the state OK becomes 4 without
            // enums and "OK" in quotes with them.
            out += state_value(eff.vdisk_state, vdisk_state_number(eff.vdisk_state), enums_).dump();
            out += eff.replicated ? ",\"Replicated\":true" : ",\"Replicated\":false";
            out += ",\"AllocatedSize\":\"";
            // The sizes are JSON strings: the literal before each number opens the quote and the
            // literal after it closes it. Reordering these fields means moving the quotes along
            // with them.
            number(slot->vdiskmetrics().allocatedsize());
            out += "\",\"AvailableSize\":\"";
            number(slot->vdiskmetrics().availablesize());
            out += slot->readonly() ? "\",\"ReadOnly\":true" : "\",\"ReadOnly\":false";
            out += ",\"DonorMode\":false}";
        }
        ordered_json donors = ordered_json::array();
        // Donors follow the node's own slots and share `wrote` with them, so a node that has
        // nothing but donors still starts without a comma. `slots` is passed on to leave out
        // donors already written above.
        add_donors(donors, node_id, slots);
        for (const auto& donor : donors) {
            if (wrote) out += ',';
            wrote = true;
            out += donor.dump();
        }
    }

    void add_donors(ordered_json& list, uint32_t node_id,
                    const std::vector<const NB::TBaseConfig::TVSlot*>& slots) const {
        // Old slots that still serve data for a moved VDisk.
        for (const auto* donor : donors_of(node_id)) {
            const auto& id = donor->vslotid();
            // A donor that also has a slot record of its own on this node was written as an
            // ordinary slot. Skipping it here keeps the same disk and slot from appearing twice.
            const bool held = std::any_of(slots.begin(), slots.end(), [&](const auto* slot) {
                return slot->vslotid().pdiskid() == id.pdiskid() && slot->vslotid().vslotid() == id.vslotid();
            });
            if (held) continue;
            // The identity comes from the donor's own record and not from the slot that lists it,
            // so the generation reported is the one stored with the donor. The state is fixed to
            // OK, which is 4 without enums.
            const auto& v = donor->vdiskid();
            list.push_back({
                {"NodeId", node_id},
                {"PDiskId", id.pdiskid()},
                {"VDiskSlotId", id.vslotid()},
                {"VDiskId", vdisk_id_json(v.groupid(), v.groupgeneration(), v.ring(), v.domain(), v.vdisk())},
                {"GroupGeneration", v.groupgeneration()},
                {"VDiskState", state_value("OK", vdisk_state_number("OK"), enums_)},
                {"Replicated", true},
                {"DonorMode", true},
            });
        }
    }

    void add_tablets(ordered_json& list, uint32_t node_id) const {
        for (const auto* t : tablets_of(node_id)) {
            list.push_back({
                {"TabletId", std::to_string(t->tablet_id)},
                {"Type", enums_ ? ordered_json(t->type) : ordered_json(tablet_type_number(t->type))},
                {"State", state_value(t->state, tablet_state_number(t->state), enums_)},
                {"Leader", t->leader},
                {"Generation", t->generation},
                {"NodeId", node_id},
            });
        }
    }

    void add_groups(ordered_json& list, uint32_t node_id) const {
        std::set<uint32_t> seen;
        for (const auto* slot : vslots_of(node_id)) {
            // A node can hold several slots of one group; the set makes the group appear once, at
            // its first slot.
            if (!seen.insert(slot->groupid()).second) continue;
            const auto* group = find_group(slot->groupid());
            if (!group) continue;
            ordered_json vdisks = ordered_json::array();
            for (const auto& id : group->vslotid()) {
                // Members may lie on other nodes, so each is looked up by its full slot id through
                // the index. A member without a slot record is left out, and VDiskIds is then
                // shorter than the group's own list.
                const auto* member = find_slot(id);
                if (!member) continue;
                vdisks.push_back(vdisk_id_json(group->groupid(), group->groupgeneration(), member->failrealmidx(),
                                               member->faildomainidx(), member->vdiskidx()));
            }
            list.push_back({
                {"GroupID", group->groupid()},
                {"GroupGeneration", group->groupgeneration()},
                {"ErasureSpecies", group->erasurespecies()},
                {"VDiskIds", vdisks},
                {"StoragePoolName", pool_name(group->boxid(), group->storagepoolid())},
                {"NodeId", node_id},
            });
        }
    }

    // Checks range and id at the indexed position, so a group that has moved or gone since the
    // index was built gives null and not another group's record.
    const NB::TBaseConfig::TGroup* find_group(uint32_t group_id) const {
        auto it = index_.groups.find(group_id);
        if (it == index_.groups.end() || it->second >= state_.base.group_size()) return nullptr;
        const auto& group = state_.base.group(it->second);
        return group.groupid() == group_id ? &group : nullptr;
    }

    const NB::TBaseConfig::TVSlot* find_slot(const NB::TVSlotId& id) const {
        const auto pos = index_.vslot(state_, id.nodeid(), id.pdiskid(), id.vslotid());
        return pos ? &state_.base.vslot(*pos) : nullptr;
    }

    // Box and pool id together identify a pool. Without a match the name is empty, and the group
    // is still reported.
    std::string pool_name(uint64_t box, uint64_t pool) const {
        for (const auto& p : state_.pools)
            if (p.boxid() == box && p.storagepoolid() == pool) return p.name();
        return "";
    }

    const ClusterState& state_;
    const NodeIndex& index_;
    bool enums_;
    Ports ports_;
};

// A node without runtime data counts as present.
bool is_missing(const ClusterState& state, uint32_t node_id) {
    auto it = state.nodes.find(node_id);
    return it != state.nodes.end() && it->second.missing;
}

PageResult json_page(const ordered_json& value) { return {200, value.dump(), "application/json"}; }

PageResult error_page(int status, const std::string& text) { return {status, text + "\n", "text/plain"}; }

}  // namespace

// The first value wins when a name is repeated. An empty value is returned as an empty string,
// which callers can tell apart from a parameter that was not given.
std::optional<std::string> param(const Params& params, const std::string& name) {
    for (const auto& [key, value] : params)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<uint32_t> parse_decimal_u32(const std::string& text) {
    uint32_t value = 0;
    // from_chars takes no blank or sign and reports a number out of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing text: "12x" parses 12 but stops before the x. "4294967295" is
    // accepted, while "4294967296" sets an error for being out of range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A parameter that is absent and one that is malformed both give nullopt; a caller that must tell
// them apart needs param() itself.
std::optional<uint32_t> u32_param(const Params& params, const std::string& name) {
    const auto text = param(params, name);
    return text ? parse_decimal_u32(*text) : std::nullopt;
}

// Makes the checks that can refuse a request before a byte of the body exists, so a refusal can
// still have its own status. Afterwards next() needs just the state, which may have changed in the
// meantime.
std::variant<ViewerAnswer, PageResult> ViewerAnswer::plan(const ClusterState& state,
                                                          std::optional<uint32_t> answering_node,
                                                          const std::string& entity, const Params& params,
                                                          const Ports& ports) {
    const Entity* found = nullptr;
    for (const auto& e : kEntities)
        if (entity == e.name) found = &e;
    if (!found) return error_page(404, "unknown viewer page " + entity);

    ViewerAnswer answer;
    answer.entity_ = found->name;
    answer.section_ = found->section;
    answer.ports_ = ports;
    answer.enums_ = param(params, "enums").value_or("0") == "1";
    // Merging is the default; merge=0 asks for one object per node, but takes effect only together
    // with the condition on node_id below.
    const bool per_node = param(params, "merge").value_or("1") == "0";
    const auto node_id_text = param(params, "node_id");
    const NodeIndex& index = node_index(state);

    // The nodes asked for, in the order listed; 0 is the answering node.
    bool self_only = false;
    if (!node_id_text) {
        answer.listed_ = index.node_ids;
    } else {
        std::stringstream in(*node_id_text);
        std::string item;
        std::set<uint32_t> seen;
        // "5,3,5" lists 5 and then 3. An empty item between commas, as in "1,,2", is a bad id and
        // refuses the whole request, whereas an empty node_id gives no items and so an empty list.
        while (std::getline(in, item, ',')) {
            const auto parsed = parse_decimal_u32(item);
            if (!parsed) return error_page(400, "bad node_id " + *node_id_text);
            uint32_t id = *parsed;
            if (id == 0) {
                if (!answering_node) return error_page(404, "no node answers at this address");
                id = *answering_node;
            }
            // Nodes the index doesn't know are dropped without an error. The lookup comes first,
            // so `seen` holds known nodes alone.
            if (index.node(id) && seen.insert(id).second) answer.listed_.push_back(id);
        }
        // Compares the text itself, so "0,3" is an ordinary list in which 0 merely stands for the
        // answering node.
        self_only = *node_id_text == "0";
    }
    // Without node_id, or with node_id=0, the answer is merged even when merge=0 was given.
    answer.per_node_ = node_id_text && per_node && !self_only;
    if (!answer.per_node_) {
        const bool any = std::any_of(answer.listed_.begin(), answer.listed_.end(),
                                     [&](uint32_t id) { return !is_missing(state, id); });
        // Decides between an empty section and none. A request for node 0 whose answering node is
        // missing or unknown ends as {}, while a list of missing nodes still gets its section with
        // an empty array.
        answer.merged_section_ = any || !self_only;
    }
    return answer;
}

// Appends one part to `out` and returns true, or returns false without writing once the closing
// brace is out. With 20 nodes, three calls write 8, 8 and 4 of them and the fourth returns false.
bool ViewerAnswer::next(const ClusterState& state, std::string& out) {
    if (finished_) return false;
    // `opened_` keeps the brace from being written twice. With no nodes listed, this same call
    // goes on to close the document as well, so an empty answer is still complete JSON.
    if (next_node_ == 0 && !opened_) {
        opened_ = true;
        out += '{';
        if (!per_node_ && merged_section_) out += "\"" + section_ + "\":[";
    }
    ReportBuilder builder(state, enums_, ports_);
    const size_t end = std::min(listed_.size(), next_node_ + kNodesPerPart);
    for (; next_node_ < end; ++next_node_) {
        const uint32_t id = listed_[next_node_];
        // Read when the node is written and not when the answer was planned, so a node that goes
        // missing between two parts is treated as missing.
        const bool missing = is_missing(state, id);
        if (per_node_) {
            // Here the position decides about the comma, because each listed node gets a key, a
            // missing one with an empty object.
            if (next_node_ > 0) out += ',';
            out += ordered_json(std::to_string(id)).dump() + ":{";
            if (!missing) {
                out += "\"" + section_ + "\":[";
                // Each node has an array of its own and so its own comma state, unlike the merged
                // form, where `wrote_entry_` lasts across nodes and parts.
                bool wrote = false;
                builder.append(entity_, id, out, wrote);
                out += ']';
            }
            out += '}';
            continue;
        }
        if (missing || !merged_section_) continue;
        builder.append(entity_, id, out, wrote_entry_);
    }
    // Checked in the call that wrote the last nodes, so a list of exactly 8 is finished in one
    // call and no empty part follows.
    if (next_node_ == listed_.size()) {
        if (!per_node_ && merged_section_) out += ']';
        out += '}';
        finished_ = true;
    }
    return true;
}

PageResult viewer_page(const ClusterState& state, std::optional<uint32_t> answering_node,
                       const std::string& entity, const Params& params, const Ports& ports) {
    auto planned = ViewerAnswer::plan(state, answering_node, entity, params, ports);
    // The plan holds either a refusal or an answer; a refusal is returned as it is.
    if (auto* page = std::get_if<PageResult>(&planned)) return *page;
    auto& answer = std::get<ViewerAnswer>(planned);
    PageResult page{200, "", "application/json"};
    // next() appends to the body, so the loop needs no work of its own.
    while (answer.next(state, page.body)) {
    }
    return page;
}

// Without RestartTabletID this just lists the tablets. With it the matching tablet is changed in
// place, which is why the state isn't const; the number of tablets stays the same, so this adds
// nothing that would make the node index stale.
PageResult tablets_page(ClusterState& state, const Params& params) {
    auto restart = param(params, "RestartTabletID");
    if (!restart) {
        std::string body = "<html><body><table>\n";
        for (const auto& t : state.tablets)
            body += "<tr><td>" + std::to_string(t.tablet_id) + "</td><td>" + t.type + "</td><td>" + t.state +
                    "</td><td>" + std::to_string(t.generation) + "</td></tr>\n";
        return {200, body + "</table></body></html>\n", "text/html"};
    }
    for (auto& t : state.tablets) {
        // Ids are compared as text, so "007" doesn't match tablet 7, and text that is no number
        // simply finds nothing.
        if (std::to_string(t.tablet_id) != *restart) continue;
        // A restart shows as the next generation: a tablet at generation 4 reports 5, active and
        // leading.
        ++t.generation;
        t.state = "Active";
        t.leader = true;
        return {200, "<html><body>Tablet " + *restart + " restarted</body></html>\n", "text/html"};
    }
    // An unknown tablet is reported in the text, still with status 200.
    return {200, "<html><body>Tablet " + *restart + " not found</body></html>\n", "text/html"};
}

// An unknown page gives 404; the other errors are JSON objects with an Error key and status 200,
// so a caller has to look at the body.
PageResult controller_app_page(ClusterState& state, const Params& params) {
    auto page = param(params, "page").value_or("");
    if (page != "GetDown" && page != "SetDown") return error_page(404, "unknown page " + page);
    const auto asked = u32_param(params, "group");
    if (!asked) return json_page({{"Error", "group is not a group id"}});
    const uint32_t group_id = *asked;

    bool exists = false;
    for (const auto& group : state.base.group())
        if (group.groupid() == group_id) exists = true;
    if (!exists) return json_page({{"Error", "Group " + std::to_string(group_id) + " not found"}});

    if (page == "SetDown") {
        auto down = param(params, "down").value_or("");
        auto persist = param(params, "persist").value_or("0");
        // Both values are checked before the marks are touched, so a refused SetDown changes
        // nothing and creates no entry for the group.
        if (down != "0" && down != "1") return json_page({{"Error", "down must be 0 or 1"}});
        if (persist != "0" && persist != "1") return json_page({{"Error", "persist must be 0 or 1"}});
        auto& marks = state.group_down[group_id];
        marks.down = down == "1";
        // With persist=0 the persisted mark keeps its value. After down=1 with persist=1, a call
        // with down=0 and persist=0 reports Down false and PersistedDown true.
        if (persist == "1") marks.persisted_down = marks.down;
    }
    GroupDown marks;
    // Uses find(), so that reading a group nobody has marked adds no entry to the state. SetDown
    // passes here too and answers with what it has just stored.
    if (auto it = state.group_down.find(group_id); it != state.group_down.end()) marks = it->second;
    return json_page({{"GroupId", group_id}, {"Down", marks.down}, {"PersistedDown", marks.persisted_down}});
}

}  // namespace sim
