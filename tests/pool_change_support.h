#pragma once

// The pool and group change tests run against the hand-built cluster of
// scenarios/pool_changes.json:
// - nodes 1-10, one per rack of dc-1, each with SSD PDisk 1000 (4 slots);
//   those of nodes 9 and 10 are INACTIVE; [1:1000] holds one static slot;
// - ROT PDisk 1001 on nodes 1-4;
// - pool [1:1] "ssd" (block-4-2, SSD filter, generation 5, every optional
//   field set) with group 2147483648 on [1..8:1000]; pool [1:2] "hdd"
//   (block-4-2 over the four ROT disks, no groups); two pools named "twin"
//   ([1:3] and [2:1]); pool [1:4] "virtual" (erasure none).
// Virtual groups take their next step at once (--virtual-group-step-ms 0)
// unless a suite starts its own simulator.

#include <google/protobuf/util/json_util.h>
#include <google/protobuf/util/message_differencer.h>

#include <string>

#include "tests/change_support.h"

namespace vantel::testing {

inline SimOptions pool_changes_options(const std::string& step_ms = "0") {
    SimOptions options;
    options.scenario_file = std::string(VANTEL_SOURCE_DIR) + "/tests/scenarios/pool_changes.json";
    options.args = {"--virtual-group-step-ms", step_ms};
    return options;
}

// A scenario record as the message it stands for.
template <class Message>
Message message_of(const nlohmann::json& record) {
    Message message;
    const auto status = google::protobuf::util::JsonStringToMessage(record.dump(), &message);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return message;
}

inline NSorvanBlobStorage::TDefineStoragePool pool_record(const nlohmann::json& scenario, const std::string& name) {
    for (const auto& pool : scenario["storage_pools"]) {
        if (pool.value("Name", "") == name) {
            return message_of<NSorvanBlobStorage::TDefineStoragePool>(pool);
        }
    }
    ADD_FAILURE() << "no pool " << name;
    return {};
}

class PoolChangeTest : public ChangeTest {
protected:
    static void SetUpTestSuite() { start(pool_changes_options()); }

    static std::size_t group_count(const nlohmann::json& scenario) {
        return scenario["base_config"]["Group"].size();
    }

    // The one change request of the run.
    static TConfigRequest only_change_request() {
        const auto requests = change_requests(*sim);
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? TConfigRequest() : requests[0];
    }

    // No request reached the controller at all.
    static void expect_nothing_sent(const std::string& what) {
        EXPECT_TRUE(sim->request_log().empty()) << what;
    }
};

inline bool same_message(const google::protobuf::Message& a, const google::protobuf::Message& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

}  // namespace vantel::testing
