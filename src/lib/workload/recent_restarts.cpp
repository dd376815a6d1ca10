/*
 * Drops expired start times from the front, where the oldest ones are.
 */
#include "lib/workload/recent_restarts.h"

namespace vantel {

void RecentRestarts::start_round() {
    round_start_ = clock_.now();
    while (!restarts_.empty() && restarts_.front() + kWindow < round_start_) {
        restarts_.pop_front();
    }
}

}  // namespace vantel
