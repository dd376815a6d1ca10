#pragma once

// Shared pieces of the listing tests: simulators serving the scenario files
// under tests/scenarios/, and a table of (arguments, expected stdout) cases.

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "proto/blobstorage_config.pb.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {

inline std::string scenario_path(const std::string& name) {
    return std::string(VANTEL_SOURCE_DIR) + "/tests/scenarios/" + name;
}

// One simulator per suite; listings do not change the cluster.
template <const char* ScenarioFile>
class ScenarioSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SimOptions options;
        options.scenario_file = scenario_path(ScenarioFile);
        sim = std::make_unique<SimProcess>(options);
    }
    static void TearDownTestSuite() { sim.reset(); }
    static inline std::unique_ptr<SimProcess> sim;
};

inline constexpr char INVENTORY_SCENARIO[] = "listing_inventory.json";
inline constexpr char ESTIMATE_SCENARIO[] = "listing_estimate.json";
inline constexpr char BLOBS_SCENARIO[] = "report_blobs.json";

struct ListingCase {
    std::vector<std::string> args;  // after the endpoint options
    std::string stdout_text;
};

// Runs every case and expects exactly its stdout, nothing on stderr and
// exit status 0.
inline void expect_listings(const SimProcess& sim, const std::vector<ListingCase>& cases) {
    for (const ListingCase& c : cases) {
        std::string command;
        for (const auto& arg : c.args) {
            command += arg + " ";
        }
        SCOPED_TRACE(command);
        const ProcessResult result = sim.vantel(c.args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.stderr_text, "");
        EXPECT_EQ(result.stdout_text, c.stdout_text);
    }
}

// The controller requests the simulator received, oldest first.
inline std::vector<NSorvanBlobStorage::TConfigRequest> controller_requests(const SimProcess& sim) {
    std::vector<NSorvanBlobStorage::TConfigRequest> requests;
    for (const auto& entry : sim.request_log()) {
        if (!entry.contains("request")) {
            continue;
        }
        const std::string text = entry["request"].get<std::string>();
        EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &requests.emplace_back())) << text;
    }
    return requests;
}

}  // namespace vantel::testing
