/*
 * Turns scenario JSON into a ClusterState and writes such a state back under the same keys.
 * Loading splits the text into its top-level members, hands base_config straight to the protobuf
 * parser and reads the others through a JSON document. Once every member is in, the parts a
 * scenario may leave out are derived: tablets, settings, the VSlot lists of groups, pools, runtime
 * state and group statuses. Unknown keys and values of the wrong type are rejected with
 * std::invalid_argument naming the place, so a misspelt field does not pass unnoticed.
 */
#include "sim/scenario.h"

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "sim/controller/controller.h"
#include "sim/generator.h"
#include "sim/json_spans.h"
#include "sim/scenario_numbers.h"
#include "sim/vdisk_blob_pages.h"
#include "sim/health_history.h"

namespace sim {

namespace NB = NSorvanBlobStorage;
using nlohmann::json;
using google::protobuf::Message;

namespace {

// Used where a scenario leaves these out; the values equal the defaults of slots_per_pdisk and
// tablets in GeneratorOptions.
constexpr uint32_t kDefaultMaxSlots = 16;
constexpr uint32_t kDefaultDataTablets = 8;

// `where` is the path of the value within the scenario, such as "storage_pools[0]", and starts the
// error message.
void parse_message_text(std::string_view text, Message* message, const std::string& where) {
    google::protobuf::util::JsonParseOptions options;
    // A misspelt field must fail the load rather than be dropped.
    options.ignore_unknown_fields = false;
    auto status = google::protobuf::util::JsonStringToMessage(
        google::protobuf::StringPiece(text.data(), text.size()), message, options);
    if (!status.ok()) throw std::invalid_argument(where + ": " + std::string(status.message()));
}

void parse_message(const json& value, Message* message, const std::string& where) {
    // The protobuf parser reads only text, so the value is written out again; base_config avoids
    // this detour.
    parse_message_text(value.dump(), message, where);
}

std::string message_json(const Message& message) {
    google::protobuf::util::JsonPrintOptions options;
    // Keeps the names as the .proto files spell them, like "NodeId" in hand-written scenarios,
    // instead of the lowerCamelCase that protobuf prints by default.
    options.preserve_proto_field_names = true;
    // Zero values are left out (ROT, kFalse, 0) as the JSON mapping does:
    // printing them would give proto2 fields a presence they did not have.
    std::string out;
    auto status = google::protobuf::util::MessageToJsonString(message, &out, options);
    if (!status.ok()) throw std::runtime_error("cannot write " + message.GetTypeName() + " as JSON");
    return out;
}

// Takes each empty list of `settings` from the defaults.
void complete_settings(NB::TUpdateSettings& settings) {
    NB::TUpdateSettings defaults = default_settings(kDefaultMaxSlots, false);
    const auto* descriptor = settings.GetDescriptor();
    const auto* reflection = settings.GetReflection();
    // FieldSize may be called on repeated fields only, so this loop relies on every field of
    // TUpdateSettings being a list. A singular field added to the message would need its own
    // handling.
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const auto* field = descriptor->field(i);
        // A list with at least one entry is kept exactly as given; it is not padded from the
        // defaults.
        if (reflection->FieldSize(settings, field) != 0) continue;
        NB::TUpdateSettings one;
        one.CopyFrom(defaults);
        // Copy only this field: clear every other one, then merge.
        for (int j = 0; j < descriptor->field_count(); ++j)
            if (j != i) one.GetReflection()->ClearField(&one, descriptor->field(j));
        // MergeFrom appends to lists. Since this list is empty and `one` holds nothing else, the
        // result is the default list and the other fields stay untouched.
        settings.MergeFrom(one);
    }
}

// Pools for dynamic groups that no pool record covers.
void derive_pools(ClusterState& state) {
    // Keyed by box and pool ID, so derived pools are appended in that order whatever the order of
    // the groups. The pointers lead into state.base, which must not change while they are in use.
    std::map<std::pair<uint64_t, uint64_t>, std::vector<const NB::TBaseConfig::TGroup*>> groups;
    for (const auto& group : state.base.group()) {
        // IDs from 0x80000000 (2147483648) up belong to dynamic groups. Lower IDs are static
        // groups, which get no pool, and virtual groups are passed over too.
        if (group.groupid() < 0x80000000u || group.has_virtualgroupinfo()) continue;
        groups[{group.boxid(), group.storagepoolid()}].push_back(&group);
    }
    // Pools given in the scenario win: their groups are dropped here and the record stays as
    // written.
    for (const auto& pool : state.pools) groups.erase({pool.boxid(), pool.storagepoolid()});
    for (const auto& [key, members] : groups) {
        NB::TDefineStoragePool pool;
        pool.set_boxid(key.first);
        pool.set_storagepoolid(key.second);
        pool.set_name("pool-" + std::to_string(key.first) + "-" + std::to_string(key.second));
        // The first group speaks for the whole pool; the species of the others is not compared
        // with it.
        pool.set_erasurespecies(members.front()->erasurespecies());
        try {
            *pool.mutable_geometry() = species_geometry(pool.erasurespecies());
        } catch (const std::invalid_argument&) {
            // An unknown species keeps the default geometry.
        }
        pool.set_vdiskkind("Default");
        // The size is the number of groups found, and each is listed as existing below, so the
        // record describes just what is already there.
        pool.set_numgroups(static_cast<uint32_t>(members.size()));
        pool.add_pdiskfilter();  // one empty filter: every PDisk of the box
        for (const auto* group : members) pool.mutable_existinggroups()->add_groupid(group->groupid());
        pool.set_itemconfiggeneration(1);
        state.pools.push_back(std::move(pool));
    }
}

// A group without a VSlot list gets the VSlots that name it, in slot order.
void derive_group_slots(ClusterState& state) {
    std::map<uint32_t, std::vector<const NB::TBaseConfig::TVSlot*>> by_group;
    for (const auto& slot : state.base.vslot()) by_group[slot.groupid()].push_back(&slot);
    for (auto& group : *state.base.mutable_group()) {
        // An explicit list is kept, in its own order.
        if (group.vslotid_size() != 0) continue;
        // A group that no VSlot names gets an empty entry here, and its list stays empty.
        auto& slots = by_group[group.groupid()];
        std::sort(slots.begin(), slots.end(), [](const auto* a, const auto* b) {
            // The order is fail realm, then fail domain, then VDisk. For two slots of realm 0 with
            // domains 1 and 0, the one with domain 0 comes first, wherever they stand in the file.
            return std::make_tuple(a->failrealmidx(), a->faildomainidx(), a->vdiskidx()) <
                   std::make_tuple(b->failrealmidx(), b->faildomainidx(), b->vdiskidx());
        });
        for (const auto* slot : slots) *group.add_vslotid() = slot->vslotid();
    }
    // A host key that already carries a node ID keeps it, even if it differs from the node's own.
    for (auto& node : *state.base.mutable_node())
        if (!node.hostkey().has_nodeid()) node.mutable_hostkey()->set_nodeid(node.nodeid());
}

// Reads one entry of "nodes"; the node ID is the key outside and is not known here. Wrong value
// types throw a json::exception, which load_scenario_text turns into std::invalid_argument.
NodeRuntime parse_node(const json& value, const std::string& where) {
    NodeRuntime node;
    if (!value.is_object()) throw std::invalid_argument(where + ": expected an object");
    for (const auto& [key, item] : value.items()) {
        std::string at = where + "." + key;
        if (key == "start_time") {
            node.start_time = parse_u64(item, at);
        } else if (key == "missing") {
            node.missing = item.get<bool>();
        } else if (key == "pdisk_states") {
            for (const auto& [pdisk, state] : item.items())
                node.pdisk_states[parse_id(pdisk, at)] = state.get<std::string>();
        } else if (key == "vdisks") {
            for (const auto& [slot_text, fields] : item.items()) {
                auto colon = slot_text.find(':');
                if (colon == std::string::npos) throw std::invalid_argument(at + ": expected PDiskId:VSlotId");
                // "1:1000" becomes PDisk 1, VSlot 1000.
                SlotKey slot{parse_id(slot_text.substr(0, colon), at), parse_id(slot_text.substr(colon + 1), at)};
                VDiskRuntime runtime;
                for (const auto& [field, v] : fields.items()) {
                    // The order of this chain matters: parse_vdisk_blob_key both tests and stores
                    // the field, and returns true when it took it. Content fields go to the
                    // separate map node.vdisk_content, whose entry is created only when such a
                    // field occurs.
                    if (field == "VDiskState") runtime.vdisk_state = v.get<std::string>();
                    else if (field == "Replicated") runtime.replicated = v.get<bool>();
                    else if (field == "GroupGeneration") runtime.group_generation = parse_u32(v, at);
                    else if (field == "ReplicatedAt") runtime.replicated_at = parse_u64(v, at);
                    else if (field == "InitializedAt") runtime.initialized_at = parse_u64(v, at);
                    else if (parse_vdisk_blob_key(field, v, at, runtime.blob_content)) continue;
                    else if (is_vdisk_content_field(field)) parse_vdisk_content_field(field, v, node.vdisk_content[slot], at);
                    else throw std::invalid_argument(at + ": unknown field '" + field + "'");
                }
                // Stored even when no runtime field was given, so every slot named in the scenario
                // has an entry in vdisks.
                node.vdisks[slot] = runtime;
            }
        } else {
            throw std::invalid_argument(where + ": unknown field '" + key + "'");
        }
    }
    return node;
}

// Fields left out keep the initial values of Tablet.
Tablet parse_tablet(const json& value, const std::string& where) {
    Tablet tablet;
    for (const auto& [key, item] : value.items()) {
        if (key == "TabletId") tablet.tablet_id = parse_u64(item, where);
        else if (key == "Type") tablet.type = item.get<std::string>();
        else if (key == "State") tablet.state = item.get<std::string>();
        else if (key == "Leader") tablet.leader = item.get<bool>();
        else if (key == "Generation") tablet.generation = parse_u32(item, where);
        else if (key == "NodeId") tablet.node_id = parse_u32(item, where);
        else throw std::invalid_argument(where + ": unknown field '" + key + "'");
    }
    return tablet;
}

}  // namespace

ClusterState load_scenario_text(const std::string& json_text) {
    // The base configuration goes to the protobuf parser as written: on a
    // big cluster it is most of the file, and a JSON document of it first
    // would cost more than the parse itself.
    const auto members = object_members(json_text);
    // Presence is noted apart from content: an empty "tablets" list means no tablets, while a
    // missing key brings in the default ones.
    bool has_base = false, has_tablets = false;
    for (const auto& member : members) {
        has_base = has_base || member.first == "base_config";
        has_tablets = has_tablets || member.first == "tablets";
    }
    if (!has_base) throw std::invalid_argument("scenario needs an object with \"base_config\"");

    ClusterState state;
    state.sim_start = now_ms();
    try {
        for (const auto& [key, text] : members) {
            if (key == "base_config") {
                parse_message_text(text, &state.base, "base_config");
                continue;
            }
            // Each member is parsed as a document of its own, so the parser's error position
            // counts from the start of that member.
            json value;
            try {
                value = json::parse(text);
            } catch (const json::exception& e) {
                throw std::invalid_argument(std::string("scenario is not JSON: ") + e.what());
            }
            if (key == "storage_pools") {
                for (size_t i = 0; i < value.size(); ++i) {
                    NB::TDefineStoragePool pool;
                    // at() throws for a value that is not an array, so an object given here ends
                    // as an error instead of being read as a list.
                    parse_message(value.at(i), &pool, "storage_pools[" + std::to_string(i) + "]");
                    state.pools.push_back(std::move(pool));
                }
            } else if (key == "settings") {
                parse_message(value, &state.settings, "settings");
            } else if (key == "nodes") {
                for (const auto& [id, node] : value.items())
                    state.nodes[parse_id(id, "nodes")] = parse_node(node, "nodes." + id);
            } else if (key == "tablets") {
                for (size_t i = 0; i < value.size(); ++i)
                    state.tablets.push_back(parse_tablet(value.at(i), "tablets[" + std::to_string(i) + "]"));
            } else if (key == "blob_depots") {
                for (const auto& [id, owner] : value.items())
                    parse_message(owner, &state.blob_depots[parse_id(id, "blob_depots")], "blob_depots." + id);
            } else if (key == "group_down") {
                for (const auto& [id, marks] : value.items()) {
                    GroupDown down;
                    // Either mark may be left out and then counts as false.
                    down.down = marks.value("Down", false);
                    down.persisted_down = marks.value("PersistedDown", false);
                    state.group_down[parse_id(id, "group_down")] = down;
                }
            } else if (key == "health_history") {
                load_health_history(state, value);
            } else if (key == "original_hosts") {
                for (const auto& [id, host] : value.items())
                    state.original_hosts[parse_id(id, "original_hosts")] = host.get<std::string>();
            } else {
                throw std::invalid_argument("unknown scenario key '" + key + "'");
            }
        }
    } catch (const json::exception& e) {
        // Catches wrong types and failed lookups from all the branches above. Errors that already
        // are std::invalid_argument pass through with their own message.
        throw std::invalid_argument(std::string("scenario: ") + e.what());
    }

    // Done after the loop because members may come in any order and the node list is needed.
    // Sorting makes the result independent of the order of nodes in the file.
    if (!has_tablets) {
        std::vector<uint32_t> node_ids;
        for (const auto& node : state.base.node()) node_ids.push_back(node.nodeid());
        std::sort(node_ids.begin(), node_ids.end());
        state.tablets = default_tablets(node_ids, kDefaultDataTablets);
    }
    // These steps need all members too: pools are derived only for groups that no given pool
    // covers, and that is known only at the end.
    complete_settings(state.settings);
    derive_group_slots(state);
    derive_pools(state);
    complete_runtime(state);
    recompute_group_statuses(state);
    note_group_health(state, state.sim_start);
    return state;
}

ClusterState load_scenario_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unreadable file raises the same exception type as a malformed scenario, so a caller can
    // treat both alike.
    if (!in) throw std::invalid_argument("cannot read scenario file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return load_scenario_text(text.str());
}

std::string dump_scenario_text(const ClusterState& state) {
    // The base configuration can be large: its JSON text goes in as written
    // by protobuf rather than through a JSON document.
    std::string out = "{\n\"base_config\": " + message_json(state.base) + ",\n\"storage_pools\": [";
    // The comma goes before every element but the first, so an empty list gives valid JSON.
    for (size_t i = 0; i < state.pools.size(); ++i) out += (i ? ",\n" : "\n") + message_json(state.pools[i]);
    out += "\n],\n\"settings\": " + message_json(state.settings) + ",\n";

    json nodes = json::object();
    for (const auto& [id, node] : state.nodes) {
        json n;
        n["start_time"] = node.start_time;
        n["missing"] = node.missing;
        json pdisks = json::object();
        for (const auto& [pdisk, value] : node.pdisk_states) pdisks[std::to_string(pdisk)] = value;
        n["pdisk_states"] = pdisks;
        json vdisks = json::object();
        for (const auto& [slot, runtime] : node.vdisks) {
            json v = json::object();
            // Only values that are set are written; parse_node leaves the absent ones unset, so
            // the difference survives a dump and a load.
            if (runtime.vdisk_state) v["VDiskState"] = *runtime.vdisk_state;
            if (runtime.replicated) v["Replicated"] = *runtime.replicated;
            if (runtime.group_generation) v["GroupGeneration"] = *runtime.group_generation;
            if (runtime.replicated_at) v["ReplicatedAt"] = *runtime.replicated_at;
            if (runtime.initialized_at) v["InitializedAt"] = *runtime.initialized_at;
            dump_vdisk_blob_keys(runtime.blob_content, v);
            vdisks[std::to_string(slot.first) + ":" + std::to_string(slot.second)] = v;
        }
        // Content fields join the runtime fields in the object of the same slot. A slot that has
        // content only gets its object here, through operator[].
        for (const auto& [slot, content] : node.vdisk_content)
            dump_vdisk_content(content, vdisks[std::to_string(slot.first) + ":" + std::to_string(slot.second)]);
        n["vdisks"] = vdisks;
        nodes[std::to_string(id)] = n;
    }
    json tablets = json::array();
    for (const auto& t : state.tablets) {
        // The ID is written as a string because many JSON readers hold numbers as doubles, which
        // are exact only up to 2^53.
        tablets.push_back({{"TabletId", std::to_string(t.tablet_id)},
                           {"Type", t.type},
                           {"State", t.state},
                           {"Leader", t.leader},
                           {"Generation", t.generation},
                           {"NodeId", t.node_id}});
    }
    json down = json::object();
    for (const auto& [group, marks] : state.group_down)
        down[std::to_string(group)] = {{"Down", marks.down}, {"PersistedDown", marks.persisted_down}};
    out += "\"blob_depots\": {";
    for (auto it = state.blob_depots.begin(); it != state.blob_depots.end(); ++it)
        out += (it == state.blob_depots.begin() ? "\n\"" : ",\n\"") + std::to_string(it->first) +
               "\": " + message_json(it->second);
    out += "},\n";
    out += "\"nodes\": " + nodes.dump() + ",\n\"tablets\": " + tablets.dump() + ",\n\"group_down\": " +
           down.dump() + ",\n\"health_history\": " + health_history_scenario(state).dump();
    // The key is left out when there is nothing to write; loading then leaves original_hosts
    // empty.
    if (!state.original_hosts.empty()) {
        json hosts = json::object();
        for (const auto& [id, host] : state.original_hosts) hosts[std::to_string(id)] = host;
        out += ",\n\"original_hosts\": " + hosts.dump();
    }
    out += "\n}\n";
    return out;
}

void dump_scenario_file(const ClusterState& state, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write scenario file " + path);
    out << dump_scenario_text(state);
    // Flushing here brings out write errors such as a full disk; the stream's destructor would
    // swallow them.
    if (!out.flush()) throw std::runtime_error("cannot write scenario file " + path);
}

}  // namespace sim
