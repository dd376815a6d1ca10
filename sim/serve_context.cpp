/*
 * Holds up the calling thread; a latency of zero or less returns at once.
 */
#include "sim/serve_context.h"

#include <chrono>
#include <thread>

namespace sim {

void apply_latency(const ServeContext& ctx) {
    if (ctx.latency_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ctx.latency_ms));
}

}  // namespace sim
