// Command line of vantel-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/faults.h"

namespace sim {

// One storage pool to generate: NAME:SPECIES:GROUPS[:TYPE[:BOX]].
struct PoolSpec {
    std::string name;
    std::string erasure_species;
    uint32_t num_groups = 0;
    std::string pdisk_type;   // EPDiskType name the pool's filter asks for; empty = any
    uint64_t box_id = 1;
};

// Shape of a generated cluster.
struct GeneratorOptions {
    uint32_t nodes = 12;
    uint32_t data_centers = 3;
    uint32_t racks_per_dc = 4;
    uint32_t pdisks_per_node = 2;
    std::vector<std::string> pdisk_types = {"SSD", "ROT"};   // cycled over a node's PDisks
    uint64_t pdisk_size = 1ull << 40;                        // bytes
    uint32_t slots_per_pdisk = 16;                           // ExpectedSlotCount
    uint32_t boxes = 1;                                      // nodes are dealt round-robin
    std::vector<PoolSpec> pools = {
        {"block42", "block-4-2", 4, "SSD", 1},
        {"mirror3dc", "mirror-3-dc", 3, "ROT", 1},
    };
    uint32_t static_groups = 2;
    double fill = 0.3;                                       // share of a slot's space in use
    uint32_t tablets = 8;                                    // data tablets besides the system ones
    bool donor_mode = false;
    uint64_t seed = 1;
};

struct Options {
    int grpc_port = 2135;
    int mon_port = 8765;
    std::string tls_cert;
    std::string tls_key;
    std::optional<std::string> token;
    std::string scenario;          // file to load instead of generating
    std::string dump_scenario;     // file to write the state to, at start and at exit
    bool dump_only = false;        // write --dump-scenario and exit without serving
    std::string request_log;
    std::vector<FaultSpec> faults;
    int latency_ms = 0;
    uint64_t replication_ms = 0;   // how long a moved VDisk takes to replicate
    uint64_t virtual_group_step_ms = 1000;  // between the steps of a virtual group's creation or decommit
    bool refuse_commits = false;   // the controller applies no request
    bool verbose = false;          // print each node's address (and original host) at start
    GeneratorOptions generator;
};

// Parses argv; throws std::invalid_argument with a message naming the
// offending argument.
Options parse_options(int argc, const char* const* argv);

// Text for --help.
std::string usage_text();

}  // namespace sim
