// What both servers need to answer a request.
#pragma once

#include <optional>
#include <string>

#include "sim/cluster_state.h"
#include "sim/config_service.h"
#include "sim/faults.h"
#include "sim/node_pages.h"
#include "sim/request_log.h"

namespace sim {

struct ServeContext {
    SharedState* shared = nullptr;
    std::optional<std::string> token;
    FaultMap faults;
    int latency_ms = 0;
    RequestLog* log = nullptr;
    Ports ports;
    ControllerOptions config;
};

// Sleeps for the configured latency, if any.
void apply_latency(const ServeContext& ctx);

}  // namespace sim
