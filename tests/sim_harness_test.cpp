// The simulator harness itself: start, state in and out, request log, stop.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "proto/blobstorage_config.pb.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {
namespace {

// Checks the harness the other simulator tests rest on, by driving real simulator processes
// through SimProcess. The SimHarness tests share one process started before the first of them, so
// a test that reads the request log has to clear it first. The standalone tests start their own,
// because they need other options, replace the state, stop the process or expect the start to
// fail.
class SimHarness : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim = std::make_unique<SimProcess>(); }
    static void TearDownTestSuite() { sim.reset(); }
    static inline std::unique_ptr<SimProcess> sim;
};

TEST_F(SimHarness, ServesTheDefaultCluster) {
    EXPECT_GT(sim->grpc_port(), 0);
    EXPECT_GT(sim->mon_port(), 0);
    // The given address replaces only the host part; the port stays the monitoring one, not the
    // gRPC one.
    EXPECT_EQ(sim->endpoint("127.0.1.2"), "127.0.1.2:" + std::to_string(sim->mon_port()));
    auto state = sim->scenario();
    EXPECT_EQ(state["base_config"]["Node"].size(), 12u);
    EXPECT_EQ(state["storage_pools"].size(), 2u);
}

TEST_F(SimHarness, LogShowsVantelsSnapshotRequest) {
    sim->clear_request_log();
    auto result = sim->vantel({"pdisk", "list", "--format", "json"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    auto log = sim->request_log();
    ASSERT_FALSE(log.empty());
    const auto& first = log.front();
    EXPECT_EQ(first["transport"], "grpc");
    EXPECT_EQ(first["host"], "127.0.0.1");
    EXPECT_EQ(first["token"], "missing");
    NSorvanBlobStorage::TConfigRequest request;
    // The log keeps the request as protobuf text; parsing it back lets the checks read fields
    // instead of depending on formatting.
    ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(first["request"].get<std::string>(), &request));
    EXPECT_TRUE(request.rollback());
    ASSERT_EQ(request.command_size(), 2);
    EXPECT_TRUE(request.command(0).has_querybaseconfig());
    sim->clear_request_log();
    EXPECT_TRUE(sim->request_log().empty());
}

TEST(SimHarnessStandalone, ScenarioInAndOut) {
    const std::string scenario = R"({"base_config": {
        "Node": [{"NodeId": 7, "HostKey": {"Fqdn": "127.0.1.7", "IcPort": 19001}}],
        "PDisk": [{"NodeId": 7, "PDiskId": 1, "BoxId": "1", "Type": "SSD"}]}})";
    // SimOptions is filled by position, so reordering its fields would change what this means.
    SimProcess sim(SimOptions{scenario, "", {"--token", "t0k"}, 60});
    auto state = sim.scenario();
    ASSERT_EQ(state["base_config"]["Node"].size(), 1u);
    EXPECT_EQ(state["base_config"]["PDisk"][0]["Type"], "SSD");

    auto result = sim.vantel({"pdisk", "list"}, {{"PELK_TOKEN", "wrong"}});
    EXPECT_NE(result.exit_status, 0);
    for (const auto& entry : sim.request_log()) EXPECT_EQ(entry["token"], "wrong");

    // Starts from the dumped state, so this also shows that what scenario() returns can be loaded
    // back.
    auto edited = state;
    edited["base_config"]["PDisk"][0]["Type"] = "NVME";
    sim.load_scenario(edited.dump());
    EXPECT_EQ(sim.scenario()["base_config"]["PDisk"][0]["Type"], "NVME");
    // The destructor still runs after this, so it must cope with a process already stopped.
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimHarnessStandalone, ReportsAFailedStart) {
    try {
        // The failure must surface from the constructor as a runtime_error; another exception type
        // would escape the catch and fail the test.
        SimProcess sim(SimOptions{"{not json", "", {}, 60});
        FAIL() << "started with a broken scenario";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("scenario"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace vantel::testing
