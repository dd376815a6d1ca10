#pragma once

// Runs vantel against a simulated cluster (vantel-sim).
//
// A SimProcess starts vantel-sim on free ports (it waits for the simulator's
// "ready grpc=PORT mon=PORT" line), runs vantel against it, reads what the
// simulator was sent, and stops it when destroyed.
//
// Nodes of a generated cluster answer on 127.0.1.1 (node 1), 127.0.1.2, ...;
// 127.0.0.1 answers as no node but serves the controller and the batched
// viewer pages, so it is the default endpoint.
//
// Share one simulator per test suite when the tests do not change the
// cluster; start one per test when they do (or reset the state with
// load_scenario()):
//
//   class PDiskListTest : public ::testing::Test {
//   protected:
//       static void SetUpTestSuite() { sim = std::make_unique<vantel::testing::SimProcess>(); }
//       static void TearDownTestSuite() { sim.reset(); }
//       static inline std::unique_ptr<vantel::testing::SimProcess> sim;
//   };
//   TEST_F(PDiskListTest, Lists) {
//       auto result = sim->vantel({"pdisk", "list", "--format", "json"});
//       EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
//   }
//
// Request log entries (request_log()) are JSON objects with the keys
// "transport" ("grpc" or "http"), "host" (address the request was sent to),
// "method" ("BlobStorageConfig" or the HTTP method), "path" (HTTP, without
// the leading slash), "params" (HTTP: a list of [name, value] pairs in the
// order sent), "token" ("ok", "missing" or "wrong"), and for controller
// requests "request": the TConfigRequest in one-line protobuf text form
// (parse it with google::protobuf::TextFormat::ParseFromString).

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/harness/run_process.h"

namespace vantel::testing {

struct SimOptions {
    // Cluster to serve: scenario JSON text, or a scenario file; neither
    // means the generated default cluster (12 nodes, 3 data centres, a
    // block-4-2 and a mirror-3-dc pool, 2 static groups).
    std::string scenario_json;
    std::string scenario_file;
    // More vantel-sim arguments: generator flags (--nodes 20 ...), --token,
    // --fault HOST=KIND, --latency-ms, --tls-cert/--tls-key, ...
    std::vector<std::string> args;
    // Seconds to wait for the ready line (large generated clusters take longer).
    int start_timeout_s = 60;
};

class SimProcess {
public:
    // Starts the simulator; throws std::runtime_error with its standard
    // error when it does not come up.
    explicit SimProcess(SimOptions options = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int grpc_port() const { return grpc_port_; }
    int mon_port() const { return mon_port_; }
    // "HOST:MONPORT", usable as a vantel --endpoint.
    std::string endpoint(const std::string& host = "127.0.0.1") const;
    // Directory of this simulator's files; also HOME of the vantel runs.
    const std::string& dir() const { return dir_; }

    // Runs vantel with "-e 127.0.0.1:MON --grpc-port GRPC" before `args`.
    // HOME is dir() (so no ~/.pelk/token is read) and PELK_TOKEN is unset,
    // unless `env` says otherwise.
    ProcessResult vantel(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                         const std::string& stdin_text = {}) const;
    // Runs vantel with exactly `args` (and the same environment defaults),
    // for tests that choose their own endpoints and ports.
    ProcessResult vantel_raw(const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env = {},
                             const std::string& stdin_text = {}) const;

    // Every request received so far, oldest first.
    std::vector<nlohmann::json> request_log() const;
    // Forgets the requests received so far.
    void clear_request_log() const;

    // The cluster state now, in scenario form (plain-HTTP simulators only).
    nlohmann::json scenario() const;
    // Replaces the cluster state with a scenario (plain-HTTP simulators
    // only); the addresses listened on stay those of the start.
    void load_scenario(const std::string& scenario_json) const;

    // Sends SIGTERM and waits; returns the exit status (0 when it stopped
    // cleanly). Called by the destructor if not called before.
    int stop();

private:
    std::string http(const std::string& method, const std::string& path, const std::string& body) const;

    std::string dir_;
    std::string log_path_;
    std::string stderr_path_;
    pid_t pid_ = -1;
    int grpc_port_ = 0;
    int mon_port_ = 0;
    int exit_status_ = -1;
};

// Absolute paths of the two programs under test.
const char* vantel_bin();
const char* vantel_sim_bin();

}  // namespace vantel::testing
