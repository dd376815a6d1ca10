#include "sim/config_service.h"

#include <mutex>

namespace sim {

NSorvanBlobStorage::TConfigResponse handle_config_request(SharedState& shared,
                                                          const NSorvanBlobStorage::TConfigRequest& request,
                                                          const ControllerOptions& options) {
    std::lock_guard lock(shared.mutex);
    return execute_config_request(shared.state, request, options, now_ms());
}

void refresh_state(ClusterState& state, const ControllerOptions& options, TimeMs now) {
    refresh(state, options, now);
}

}  // namespace sim
