#pragma once

// What each workload action does to the cluster.

#include <cstdint>
#include <map>
#include <random>
#include <string>

#include "lib/arg_parser/parsed_args.h"
#include "lib/common/node_monitoring.h"
#include "lib/common/ordered_map.h"
#include "lib/workload/actions.h"
#include "lib/workload/pdisk_keys.h"
#include "lib/workload/remote_shell.h"
#include "lib/workload/vslot_gate.h"

namespace vantel {

// What the operations of one round act with.
struct RoundContext {
    const ParsedArgs& args;
    const WorkloadSwitches& switches;
    const std::string& kill_signal;
    const GroupGate& gate;
    const JsonInfoMap& tablets;                              // empty unless a tablet action is on
    const OrderedMap<std::uint32_t, std::string>& node_fqdn;  // NodeId -> Fqdn
    std::map<std::uint32_t, NodeKeys>& keys;                  // storage node -> its key state
    const RemoteShell& shell;
    std::mt19937_64& random;
};

// A line on standard output whatever --quiet says, flushed at once.
void print_always(const std::string& line);

// Performs one candidate; throws with the reason when it fails.
void perform(const Candidate& candidate, RoundContext& round);

}  // namespace vantel
