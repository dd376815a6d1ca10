// The simulator's scenario loader: any text is a cluster state or
// std::invalid_argument, and a loaded state dumps to a scenario that loads
// again.

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const sim::ClusterState state = sim::load_scenario_text(text);
        const std::string dumped = sim::dump_scenario_text(state);
        try {
            sim::load_scenario_text(dumped);
        } catch (const std::invalid_argument&) {
            std::abort();  // the simulator's own dump must load back
        }
    } catch (const std::invalid_argument&) {
        // Refused with its reason.
    }
    return 0;
}
