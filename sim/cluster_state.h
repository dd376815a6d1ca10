// The simulated cluster: the controller's configuration plus what each node
// reports about itself on its monitoring pages.
//
// Servers hold one ClusterState behind SharedState::mutex. The controller
// (sim/controller/) reads and changes the configuration part; the node pages
// read both parts and derive anything a node's runtime record leaves out from
// the configuration (see the effective_* helpers), so a slot the controller
// just created is reported sensibly before anyone writes runtime for it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "proto/blobstorage_config.pb.h"
#include "sim/node_index.h"
#include "sim/vdisk_blob_content.h"
#include "sim/vdisk_content.h"

namespace sim {

// Milliseconds since the Unix epoch; all simulator times use this unit.
using TimeMs = uint64_t;

TimeMs now_ms();

// Id of the storage controller tablet for domain 1.
constexpr uint64_t kControllerTabletId = 72057594037932033ull;

// What a node reports for one of its VSlots. Unset members follow the
// controller's record of the slot (effective_vdisk).
struct VDiskRuntime {
    std::optional<std::string> vdisk_state;        // "OK", "Initial", "PDiskError", ...
    std::optional<bool> replicated;
    std::optional<uint32_t> group_generation;      // generation the node reports
    // When set, replication of the slot completes at this time: the
    // controller's refresh() turns the slot READY and replicated then.
    std::optional<TimeMs> replicated_at;
    // When set, the slot stays INIT_PENDING until this time, then replicates.
    std::optional<TimeMs> initialized_at;
    VDiskBlobContent blob_content;                 // "blobs" and "stream" of a scenario
};

// (PDiskId, VSlotId) within one node.
using SlotKey = std::pair<uint32_t, uint32_t>;

struct NodeRuntime {
    TimeMs start_time = 0;
    std::map<uint32_t, std::string> pdisk_states;  // PDiskId -> state name; absent = "Normal"
    std::map<SlotKey, VDiskRuntime> vdisks;
    std::map<SlotKey, VDiskContent> vdisk_content;  // data and pages a scenario fixes
    bool missing = false;                          // reports lack their section in every batch
};

struct Tablet {
    uint64_t tablet_id = 0;
    std::string type;
    std::string state = "Active";
    bool leader = true;
    uint32_t generation = 1;
    uint32_t node_id = 0;
};

struct GroupDown {
    bool down = false;
    bool persisted_down = false;
};

// When a group was beyond its failure model (its data lost), for tests.
struct GroupHealthRecord {
    bool beyond = false;                           // now
    std::vector<TimeMs> beyond_at;                 // each fall beyond
    std::vector<TimeMs> recovered_at;              // each return
};

// A pending step of a virtual group's creation or decommit.
struct GroupStep {
    TimeMs at = 0;
    std::string error;                             // creation fails with this reason
};

struct ClusterState {
    NSorvanBlobStorage::TBaseConfig base;          // PDisk, VSlot, Group, Node, Device
    std::vector<NSorvanBlobStorage::TDefineStoragePool> pools;
    NSorvanBlobStorage::TUpdateSettings settings;  // one element in each list
    std::map<uint32_t, NodeRuntime> nodes;         // NodeId -> runtime; every node of base has one
    std::vector<Tablet> tablets;
    std::map<uint32_t, GroupDown> group_down;      // GroupId -> down marks; absent = up
    TimeMs sim_start = 0;                          // default start time of every node
    uint64_t config_tx_seq_no = 0;                 // bumped by every applied transaction
    // Controller bookkeeping the configuration record has no field for:
    // when refresh() next advances a virtual group's creation or decommit
    // (and why the creation will fail, if it will), and the disk management
    // stage (TSerialManagementStage.E).
    std::map<uint32_t, GroupStep> group_steps;     // GroupId -> next step
    // The hive that owns each virtual or decommitted group's blob depot and
    // the pools of its channels, as the request named them (GroupIds holds
    // that one group).
    std::map<uint32_t, NSorvanBlobStorage::TDecommitGroups> blob_depots;
    uint32_t serial_management_stage = 0;
    StreamSessions stream_sessions;                // vdisk_stream progress per session
    std::map<uint32_t, GroupHealthRecord> health_history;  // GroupId -> record; absent = never beyond
    mutable NodeIndexCache node_index;             // see node_index.h
    // NodeId -> host name the node had in the cluster this one was captured
    // from, for nodes that answer here on another (loopback) address.
    std::map<uint32_t, std::string> original_hosts;
};

// One cluster shared by all server threads.
struct SharedState {
    std::mutex mutex;
    ClusterState state;
};

// Fill in what a loaded or generated state leaves out, consistently with the
// configuration: a runtime record for every node (start time = sim_start),
// ensure each node of base has one. Existing values are kept.
void complete_runtime(ClusterState& state);

// The lowest node id whose HostKey.Fqdn is the address, if any.
std::optional<uint32_t> node_for_address(const ClusterState& state, const std::string& address);

// Every distinct node address, in ascending node id order of first use.
std::vector<std::string> node_addresses(const ClusterState& state);

// What a node reports for a slot, after filling the runtime's gaps from the
// controller's record: a READY slot is "OK" and replicated; REPLICATING is
// "OK" and not replicated; INIT_PENDING is "Initial"; ERROR is "PDiskError";
// the generation is the slot's GroupGeneration.
struct EffectiveVDisk {
    std::string vdisk_state;
    bool replicated = false;
    uint32_t group_generation = 0;
};
EffectiveVDisk effective_vdisk(const NSorvanBlobStorage::TBaseConfig::TVSlot& slot,
                               const VDiskRuntime* runtime);

// State name a node reports for one of its PDisks ("Normal" unless set).
std::string effective_pdisk_state(const NodeRuntime* node, uint32_t pdisk_id);

}  // namespace sim
