// What both servers need to answer a request.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sim/cluster_state.h"
#include "sim/config_service.h"
#include "sim/faults.h"
#include "sim/node_pages.h"
#include "sim/request_log.h"
#include "sim/shared_answers.h"

namespace sim {

struct ServeContext {
    SharedState* shared = nullptr;
    std::optional<std::string> token;
    FaultMap faults;
    int latency_ms = 0;
    RequestLog* log = nullptr;
    Ports ports;
    ControllerOptions config;
    // Big viewer answers being built now, shared by every request for them.
    std::shared_ptr<SharedAnswers> answers = std::make_shared<SharedAnswers>();
};

// Sleeps for the configured latency, if any.
void apply_latency(const ServeContext& ctx);

}  // namespace sim
