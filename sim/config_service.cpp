/*
 * Wraps the controller's entry points so that group health is noted after the state moves, using
 * the same timestamp for both steps. handle_config_request() takes the lock itself;
 * refresh_state() expects it held.
 */
#include "sim/config_service.h"

#include <mutex>

#include "sim/health_history.h"

namespace sim {

NSorvanBlobStorage::TConfigResponse handle_config_request(SharedState& shared,
                                                          const NSorvanBlobStorage::TConfigRequest& request,
                                                          const ControllerOptions& options) {
    std::lock_guard lock(shared.mutex);
    const TimeMs now = now_ms();
    auto response = execute_config_request(shared.state, request, options, now);
    // Refused and rollback requests are not noted.
    if (response.success() && !request.rollback()) note_group_health(shared.state, now);
    return response;
}

void refresh_state(ClusterState& state, const ControllerOptions& options, TimeMs now) {
    refresh(state, options, now);
    note_group_health(state, now, true);
}

}  // namespace sim
