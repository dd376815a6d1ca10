#include "sim/node_pages.h"

#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace sim {

namespace NB = NSorvanBlobStorage;
using nlohmann::ordered_json;

namespace {

constexpr int32_t kIcPortDefault = 19001;

// Numbers that pages without enums=1 report instead of state names.
int vdisk_state_number(const std::string& name) {
    static const std::map<std::string, int> numbers = {
        {"Initial", 0},     {"LocalRecoveryError", 1}, {"SyncGuidRecovery", 2},
        {"SyncGuidRecoveryError", 3}, {"OK", 4},       {"PDiskError", 5},
    };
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
    if (enums || number < 0) return name;
    return number;
}

struct Entity {
    const char* name;
    const char* section;
};
constexpr Entity kEntities[] = {
    {"sysinfo", "SystemStateInfo"},   {"pdiskinfo", "PDiskStateInfo"},
    {"vdiskinfo", "VDiskStateInfo"},  {"tabletinfo", "TabletStateInfo"},
    {"bsgroupinfo", "BSGroupStateInfo"},
};

ordered_json vdisk_id_json(uint32_t group, uint32_t generation, uint32_t ring, uint32_t domain, uint32_t vdisk) {
    return {{"GroupID", group}, {"GroupGeneration", generation}, {"Ring", ring}, {"Domain", domain},
            {"VDisk", vdisk}};
}

// Builds one node's section entries for an entity.
class ReportBuilder {
public:
    ReportBuilder(const ClusterState& state, const std::set<uint32_t>& nodes, bool enums, const Ports& ports)
        : state_(state), enums_(enums), ports_(ports) {
        for (const auto& node : state.base.node())
            if (nodes.count(node.nodeid()) && !node_records_.count(node.nodeid()))
                node_records_[node.nodeid()] = &node;
        // One pass over the records gathers what the listed nodes hold.
        for (const auto& pdisk : state.base.pdisk())
            if (nodes.count(pdisk.nodeid())) pdisks_[pdisk.nodeid()].push_back(&pdisk);
        for (const auto& slot : state.base.vslot()) {
            uint32_t node = slot.vslotid().nodeid();
            bool here = nodes.count(node) != 0;
            if (here) {
                vslots_[node].push_back(&slot);
                held_slots_.insert({node, slot.vslotid().pdiskid(), slot.vslotid().vslotid()});
            }
            for (const auto& donor : slot.donors())
                if (nodes.count(donor.vslotid().nodeid())) donors_[donor.vslotid().nodeid()].push_back(&donor);
        }
        for (const auto& tablet : state.tablets)
            if (nodes.count(tablet.node_id)) tablets_[tablet.node_id].push_back(&tablet);
    }

    ordered_json entries(const std::string& entity, uint32_t node_id) const {
        ordered_json list = ordered_json::array();
        if (entity == "sysinfo") add_sysinfo(list, node_id);
        else if (entity == "pdiskinfo") add_pdisks(list, node_id);
        else if (entity == "vdiskinfo") add_vdisks(list, node_id);
        else if (entity == "tabletinfo") add_tablets(list, node_id);
        else if (entity == "bsgroupinfo") add_groups(list, node_id);
        return list;
    }

private:
    template <typename T>
    const std::vector<const T*>& of(const std::map<uint32_t, std::vector<const T*>>& index, uint32_t node) const {
        static const std::vector<const T*> none;
        auto it = index.find(node);
        return it == index.end() ? none : it->second;
    }

    const NodeRuntime* runtime(uint32_t node_id) const {
        auto it = state_.nodes.find(node_id);
        return it == state_.nodes.end() ? nullptr : &it->second;
    }

    void add_sysinfo(ordered_json& list, uint32_t node_id) const {
        auto it = node_records_.find(node_id);
        if (it == node_records_.end()) return;
        const auto& node = *it->second;
        const auto* rt = runtime(node_id);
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
        for (const auto* pdisk : of(pdisks_, node_id)) {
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

    void add_vdisks(ordered_json& list, uint32_t node_id) const {
        const auto* rt = runtime(node_id);
        for (const auto* slot : of(vslots_, node_id)) {
            const VDiskRuntime* vrt = nullptr;
            if (rt) {
                auto it = rt->vdisks.find({slot->vslotid().pdiskid(), slot->vslotid().vslotid()});
                if (it != rt->vdisks.end()) vrt = &it->second;
            }
            auto eff = effective_vdisk(*slot, vrt);
            list.push_back({
                {"NodeId", node_id},
                {"PDiskId", slot->vslotid().pdiskid()},
                {"VDiskSlotId", slot->vslotid().vslotid()},
                {"VDiskId", vdisk_id_json(slot->groupid(), eff.group_generation, slot->failrealmidx(),
                                          slot->faildomainidx(), slot->vdiskidx())},
                {"GroupGeneration", eff.group_generation},
                {"VDiskState", state_value(eff.vdisk_state, vdisk_state_number(eff.vdisk_state), enums_)},
                {"Replicated", eff.replicated},
                {"AllocatedSize", std::to_string(slot->vdiskmetrics().allocatedsize())},
                {"AvailableSize", std::to_string(slot->vdiskmetrics().availablesize())},
                {"ReadOnly", slot->readonly()},
                {"DonorMode", false},
            });
        }
        // Old slots that still serve data for a moved VDisk.
        for (const auto* donor : of(donors_, node_id)) {
            const auto& id = donor->vslotid();
            if (held_slots_.count({id.nodeid(), id.pdiskid(), id.vslotid()})) continue;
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
        for (const auto* t : of(tablets_, node_id)) {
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
        for (const auto* slot : of(vslots_, node_id)) {
            if (!seen.insert(slot->groupid()).second) continue;
            const auto* group = find_group(slot->groupid());
            if (!group) continue;
            ordered_json vdisks = ordered_json::array();
            for (const auto& id : group->vslotid()) {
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

    const NB::TBaseConfig::TGroup* find_group(uint32_t group_id) const {
        if (groups_.empty())
            for (const auto& group : state_.base.group()) groups_.emplace(group.groupid(), &group);
        auto it = groups_.find(group_id);
        return it == groups_.end() ? nullptr : it->second;
    }

    const NB::TBaseConfig::TVSlot* find_slot(const NB::TVSlotId& id) const {
        if (slots_.empty())
            for (const auto& slot : state_.base.vslot())
                slots_.emplace(std::make_tuple(slot.vslotid().nodeid(), slot.vslotid().pdiskid(),
                                               slot.vslotid().vslotid()),
                               &slot);
        auto it = slots_.find({id.nodeid(), id.pdiskid(), id.vslotid()});
        return it == slots_.end() ? nullptr : it->second;
    }

    std::string pool_name(uint64_t box, uint64_t pool) const {
        for (const auto& p : state_.pools)
            if (p.boxid() == box && p.storagepoolid() == pool) return p.name();
        return "";
    }

    using SlotTuple = std::tuple<uint32_t, uint32_t, uint32_t>;
    const ClusterState& state_;
    bool enums_;
    Ports ports_;
    std::map<uint32_t, const NB::TBaseConfig::TNode*> node_records_;
    std::map<uint32_t, std::vector<const NB::TBaseConfig::TPDisk*>> pdisks_;
    std::map<uint32_t, std::vector<const NB::TBaseConfig::TVSlot*>> vslots_;
    std::map<uint32_t, std::vector<const NB::TBaseConfig::TVSlot::TDonorDisk*>> donors_;
    std::map<uint32_t, std::vector<const Tablet*>> tablets_;
    std::set<SlotTuple> held_slots_;
    mutable std::map<uint32_t, const NB::TBaseConfig::TGroup*> groups_;
    mutable std::map<SlotTuple, const NB::TBaseConfig::TVSlot*> slots_;
};

// Every node id of the cluster: configuration nodes and runtime records.
std::set<uint32_t> all_nodes(const ClusterState& state) {
    std::set<uint32_t> out;
    for (const auto& node : state.base.node()) out.insert(node.nodeid());
    for (const auto& [id, runtime] : state.nodes) out.insert(id);
    return out;
}

bool is_missing(const ClusterState& state, uint32_t node_id) {
    auto it = state.nodes.find(node_id);
    return it != state.nodes.end() && it->second.missing;
}

PageResult json_page(const ordered_json& value) { return {200, value.dump(), "application/json"}; }

PageResult error_page(int status, const std::string& text) { return {status, text + "\n", "text/plain"}; }

}  // namespace

std::optional<std::string> param(const Params& params, const std::string& name) {
    for (const auto& [key, value] : params)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<uint32_t> parse_decimal_u32(const std::string& text) {
    uint32_t value = 0;
    // from_chars takes no blank or sign and reports a number out of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<uint32_t> u32_param(const Params& params, const std::string& name) {
    const auto text = param(params, name);
    return text ? parse_decimal_u32(*text) : std::nullopt;
}

PageResult viewer_page(const ClusterState& state, std::optional<uint32_t> answering_node,
                       const std::string& entity, const Params& params, const Ports& ports) {
    const Entity* found = nullptr;
    for (const auto& e : kEntities)
        if (entity == e.name) found = &e;
    if (!found) return error_page(404, "unknown viewer page " + entity);

    const bool enums = param(params, "enums").value_or("0") == "1";
    const bool per_node = param(params, "merge").value_or("1") == "0";
    const auto node_id_text = param(params, "node_id");
    const std::set<uint32_t> known = all_nodes(state);

    // The nodes asked for, in the order listed; 0 is the answering node.
    std::vector<uint32_t> listed;
    bool self_only = false;
    if (!node_id_text) {
        listed.assign(known.begin(), known.end());
    } else {
        std::stringstream in(*node_id_text);
        std::string item;
        std::set<uint32_t> seen;
        while (std::getline(in, item, ',')) {
            const auto parsed = parse_decimal_u32(item);
            if (!parsed) return error_page(400, "bad node_id " + *node_id_text);
            uint32_t id = *parsed;
            if (id == 0) {
                if (!answering_node) return error_page(404, "no node answers at this address");
                id = *answering_node;
            }
            if (known.count(id) && seen.insert(id).second) listed.push_back(id);
        }
        self_only = *node_id_text == "0";
    }

    std::set<uint32_t> wanted(listed.begin(), listed.end());
    ReportBuilder builder(state, wanted, enums, ports);

    if (node_id_text && per_node && !self_only) {
        ordered_json out = ordered_json::object();
        for (uint32_t id : listed) {
            ordered_json report = ordered_json::object();
            if (!is_missing(state, id)) report[found->section] = builder.entries(entity, id);
            out[std::to_string(id)] = std::move(report);
        }
        return json_page(out);
    }

    ordered_json out = ordered_json::object();
    ordered_json merged = ordered_json::array();
    bool any = false;
    for (uint32_t id : listed) {
        if (is_missing(state, id)) continue;
        any = true;
        for (auto& entry : builder.entries(entity, id)) merged.push_back(std::move(entry));
    }
    if (any || !self_only) out[found->section] = std::move(merged);
    return json_page(out);
}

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
        if (std::to_string(t.tablet_id) != *restart) continue;
        ++t.generation;
        t.state = "Active";
        t.leader = true;
        return {200, "<html><body>Tablet " + *restart + " restarted</body></html>\n", "text/html"};
    }
    return {200, "<html><body>Tablet " + *restart + " not found</body></html>\n", "text/html"};
}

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
        if (down != "0" && down != "1") return json_page({{"Error", "down must be 0 or 1"}});
        if (persist != "0" && persist != "1") return json_page({{"Error", "persist must be 0 or 1"}});
        auto& marks = state.group_down[group_id];
        marks.down = down == "1";
        if (persist == "1") marks.persisted_down = marks.down;
    }
    GroupDown marks;
    if (auto it = state.group_down.find(group_id); it != state.group_down.end()) marks = it->second;
    return json_page({{"GroupId", group_id}, {"Down", marks.down}, {"PersistedDown", marks.persisted_down}});
}

}  // namespace sim
