// cluster workload run against the simulator, for a few seconds at a time,
// with a fake "ssh" first on PATH that records every remote command and
// restarts simulated nodes when asked to kill their process.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/change_support.h"
#include "tests/harness/sim_fixture.h"
#include "tests/harness/text_files.h"

namespace vantel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kFakeSshDir = VANTEL_SOURCE_DIR "/tests/fake_ssh";
const std::string kKeyConfigPath = "/Tivelhorn/sorvan/cfg/pdisk_key.txt";

// One remote command as the fake client recorded it.
struct SshCall {
    std::vector<std::string> argv;
    std::string input;
};

// One round that acted: the chosen action, its candidate when grouped, and
// the time printed with it.
struct Chosen {
    std::string action;
    std::string candidate;
    std::time_t at = 0;
};

bool is_grouped(const std::string& label) {
    return label == "evict" || label == "wipe" || label == "readonly" || label == "un-readonly" ||
           label == "restart";
}

std::vector<Chosen> chosen_actions(const std::string& out) {
    static const std::regex action_line(R"((.+) (\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d))");
    const auto lines = lines_of(out);
    std::vector<Chosen> chosen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        if (!std::regex_match(lines[i], m, action_line)) continue;
        std::tm parts{};
        parts.tm_year = std::stoi(m[2]) - 1900;
        parts.tm_mon = std::stoi(m[3]) - 1;
        parts.tm_mday = std::stoi(m[4]);
        parts.tm_hour = std::stoi(m[5]);
        parts.tm_min = std::stoi(m[6]);
        parts.tm_sec = std::stoi(m[7]);
        Chosen c{m[1], "", ::timegm(&parts)};
        if (is_grouped(c.action) && i + 1 < lines.size()) c.candidate = lines[++i];
        chosen.push_back(c);
    }
    return chosen;
}

std::size_t count_of(const std::vector<Chosen>& chosen, const std::string& action) {
    return std::count_if(chosen.begin(), chosen.end(), [&](const Chosen& c) { return c.action == action; });
}

class WorkloadTest : public ::testing::Test {
protected:
    void start(std::vector<std::string> sim_args) {
        SimOptions options;
        options.args = std::move(sim_args);
        sim = std::make_unique<SimProcess>(std::move(options));
        ssh_dir = sim->dir() + "/ssh";
        initial = sim->scenario();
    }

    // Runs the workload until `seconds` have passed, then stops it.
    // Global options go before the command, the command's own after it.
    ProcessResult run_for(int seconds, const std::vector<std::string>& options,
                          const std::vector<std::string>& global = {}) {
        std::vector<std::string> argv = {"timeout", "-s", "TERM", test_seconds(seconds), vantel_bin(),
                                         "-e", sim->endpoint(endpoint_host), "--grpc-port", std::to_string(sim->grpc_port()),
                                         "--mon-port", std::to_string(sim->mon_port())};
        argv.insert(argv.end(), global.begin(), global.end());
        for (const char* word : {"cluster", "workload", "run"}) argv.push_back(word);
        argv.insert(argv.end(), options.begin(), options.end());
        started = std::time(nullptr);
        ProcessResult result = run_process(argv, {{"PATH", kFakeSshDir + ":" + std::getenv("PATH")},
                                                  {"FAKE_SSH_DIR", ssh_dir},
                                                  {"FAKE_SSH_MON_PORT", std::to_string(sim->mon_port())},
                                                  {"VANTEL_WORKLOAD_PAUSE_MS", "20"},
                                                  {"HOME", sim->dir()},
                                                  {"PELK_TOKEN", UNSET_ENV}});
        finished = std::time(nullptr);
        return result;
    }

    std::vector<SshCall> ssh_calls() const {
        std::vector<SshCall> calls;
        if (!fs::exists(ssh_dir + "/calls")) return calls;
        std::vector<fs::path> argv_files;
        for (const auto& entry : fs::directory_iterator(ssh_dir + "/calls"))
            if (entry.path().extension() == ".argv") argv_files.push_back(entry.path());
        std::sort(argv_files.begin(), argv_files.end());
        for (const auto& path : argv_files) {
            fs::path input = path;
            input.replace_extension(".stdin");
            calls.push_back({lines_of(read_file(path)), read_file(input)});
        }
        return calls;
    }

    std::string fqdn_of(std::uint32_t node_id) const {
        for (const auto& node : initial["base_config"]["Node"])
            if (node["NodeId"] == node_id) return node["HostKey"]["Fqdn"];
        return "";
    }

    // Every record the history holds: a group ever beyond its failure model.
    static json health_history(const json& state) { return state.value("health_history", json::object()); }

    // Chosen times are UTC and fall within the run.
    void expect_times_within_run(const std::vector<Chosen>& chosen) const {
        for (const Chosen& c : chosen) {
            EXPECT_GE(c.at, started - 1) << c.action;
            EXPECT_LE(c.at, finished + 1) << c.action;
        }
    }

    std::unique_ptr<SimProcess> sim;
    std::string endpoint_host = "127.0.0.1";
    std::string ssh_dir;
    json initial;
    std::time_t started = 0, finished = 0;
};

TEST_F(WorkloadTest, WithoutRestartsVDisksAreDisturbedWithinTheFailureModel) {
    start({"--replication-ms", "300"});
    const ProcessResult result = run_for(5, {"--disable-restarts"});
    // It never stops on its own.
    EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
    EXPECT_EQ(result.stderr_text.find("Failed to perform action"), std::string::npos) << result.stderr_text;

    const auto chosen = chosen_actions(result.stdout_text);
    expect_times_within_run(chosen);
    for (const char* action : {"evict", "wipe", "readonly", "un-readonly"})
        EXPECT_GT(count_of(chosen, action), 0u) << action << "\n" << result.stdout_text;
    EXPECT_EQ(count_of(chosen, "restart"), 0u);
    EXPECT_TRUE(ssh_calls().empty());

    // The controller saw each kind of change; only evicts bypass the degraded check.
    std::map<std::string, int> sent;
    for (const auto& request : change_requests(*sim)) {
        ASSERT_EQ(request.command_size(), 1) << short_text(request);
        const auto& command = request.command(0);
        EXPECT_FALSE(request.rollback()) << short_text(request);
        if (command.has_reassigngroupdisk()) {
            ++sent["evict"];
            EXPECT_TRUE(request.ignoredegradedgroupschecks());
        } else if (command.has_wipevdisk()) {
            ++sent["wipe"];
        } else if (command.has_setvdiskreadonly()) {
            ++sent[command.setvdiskreadonly().value() ? "readonly" : "un-readonly"];
        }
    }
    // The run is stopped from outside, so the last action printed may not
    // have been sent yet.
    for (const char* action : {"evict", "wipe", "readonly", "un-readonly"}) {
        const int printed = int(count_of(chosen, action));
        const bool last = !chosen.empty() && chosen.back().action == action;
        EXPECT_TRUE(sent[action] == printed || (last && sent[action] == printed - 1))
            << action << ": " << sent[action] << " sent, " << printed << " printed";
    }

    EXPECT_EQ(health_history(sim->scenario()), json::object());
}

// A dry run still reads the cluster and chooses and prints its actions, but
// every controller request is rolled back, no remote command runs and no
// tablet is killed. One kind of action per run, so that each kind is sure to
// be tried within the run's window (a mixed run picks at random and may miss
// one).
TEST_F(WorkloadTest, DryRunRollsBackEveryChangeAndActsOnNoHost) {
    start({"--replication-ms", "300"});
    const struct {
        std::string kind;
        std::vector<std::string> options;
    } cases[] = {
        {"evict", {"--disable-restarts", "--disable-wipes", "--disable-readonly"}},
        {"wipe", {"--disable-restarts", "--disable-evicts", "--disable-readonly"}},
        {"readonly", {"--disable-restarts", "--disable-evicts", "--disable-wipes"}},
        {"restart",
         {"--disable-evicts", "--disable-wipes", "--disable-readonly", "--enable-pdisk-encryption-keys-changes",
          "--enable-kill-tablets", "--enable-kill-blob-depot"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        sim->clear_request_log();
        const ProcessResult result = run_for(2, c.options, {"--dry-run"});
        EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
        // A rolled-back evict that would have worked is no failure.
        EXPECT_EQ(result.stderr_text.find("Failed to perform action"), std::string::npos) << result.stderr_text;
        EXPECT_GT(count_of(chosen_actions(result.stdout_text), c.kind), 0u) << result.stdout_text;

        for (const auto& request : change_requests(*sim)) {
            const auto& command = request.command(0);
            const std::string kind = command.has_reassigngroupdisk() ? "evict"
                                     : command.has_wipevdisk()        ? "wipe"
                                                                      : "readonly";
            EXPECT_EQ(kind, c.kind) << short_text(request);
            EXPECT_TRUE(request.rollback()) << short_text(request);
        }
        EXPECT_TRUE(ssh_calls().empty());
        EXPECT_TRUE(page_requests(*sim, "tablets").empty());
        const json state = sim->scenario();
        EXPECT_EQ(state["base_config"], initial["base_config"]);
        EXPECT_EQ(state["nodes"], initial["nodes"]);
        EXPECT_EQ(state["tablets"], initial["tablets"]);
    }
}

TEST_F(WorkloadTest, RestartsAreLimitedToThreeAMinuteOnTheOldestNodes) {
    start({"--replication-ms", "200"});
    const ProcessResult result =
        run_for(3, {"--disable-evicts", "--disable-wipes", "--disable-readonly", "--kill-signal", "SIGTERM"});
    EXPECT_EQ(result.exit_status, 124) << result.stderr_text;

    // Only restarts are possible: three in a row, then the rounds wait.
    const auto chosen = chosen_actions(result.stdout_text);
    ASSERT_EQ(chosen.size(), 3u) << result.stdout_text;
    const auto lines = lines_of(result.stdout_text);
    EXPECT_GT(std::count(lines.begin(), lines.end(), "Waiting for the next round..."), 3);

    const json state = sim->scenario();
    const auto calls = ssh_calls();
    ASSERT_EQ(calls.size(), 3u);
    std::set<std::string> restarted_hosts;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        EXPECT_EQ(chosen[i].action, "restart");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(chosen[i].candidate, m, std::regex(R"(restart node with id: (\d+))")))
            << chosen[i].candidate;
        const std::uint32_t node_id = std::stoul(m[1]);
        EXPECT_EQ(calls[i].argv,
                  (std::vector<std::string>{"--", fqdn_of(node_id), "sudo", "killall", "-SIGTERM", "sorvan"}));
        EXPECT_EQ(calls[i].input, "");
        // The simulated node did restart.
        EXPECT_GT(number(state["nodes"][std::to_string(node_id)]["start_time"]),
                  number(initial["nodes"][std::to_string(node_id)]["start_time"]));
        restarted_hosts.insert(fqdn_of(node_id));
    }
    // A restarted node is the newest, so the next restart takes another.
    EXPECT_EQ(restarted_hosts.size(), 3u);
}

TEST_F(WorkloadTest, KeysAreWrittenToNodesAtTheirRestart) {
    // Four storage nodes: two of them (the older half) may get keys and restart.
    start({"--replication-ms", "100", "--nodes", "4", "--dcs", "1", "--racks-per-dc", "4", "--no-pools", "--pool",
           "m3:mirror-3:1", "--static-groups", "0"});
    const ProcessResult result = run_for(4, {"--enable-pdisk-encryption-keys-changes", "--disable-evicts",
                                               "--disable-wipes", "--disable-readonly"});
    EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
    const auto chosen = chosen_actions(result.stdout_text);
    ASSERT_GT(count_of(chosen, "restart"), 0u) << result.stdout_text;
    EXPECT_LE(count_of(chosen, "restart"), 3u);

    // What each node should hold, replayed from the printed actions: a key
    // list that starts with a placeholder, a version counter from 1.
    struct Node {
        std::uint64_t version = 1;
        std::vector<std::uint64_t> keys = {0};
    };
    std::map<std::uint32_t, Node> nodes;
    const auto entry = [](std::uint64_t v) {
        const std::string n = std::to_string(v);
        if (v == 0) return std::string("Keys {\n  ContainerPath: \"\"\n  Pin: \"\"\n  Id: \"0\"\n  Version: 0\n}\n");
        return "Keys {\n  ContainerPath: \"/Tivelhorn/sorvan/cfg/pdisk_key_" + n + ".txt\"\n  Pin: \"\"\n  Id: \"Key" +
               n + "\"\n  Version: " + n + "\n}\n";
    };
    std::vector<SshCall> expected;  // inputs of key files left empty: their material is random
    std::vector<std::size_t> key_file_calls;
    for (const Chosen& c : chosen) {
        std::smatch m;
        if (std::regex_match(c.action, m, std::regex(R"(add new pdisk key to node with id: (\d+))"))) {
            Node& node = nodes[std::stoul(m[1])];
            node.keys.push_back(++node.version);
            continue;
        }
        ASSERT_TRUE(std::regex_match(c.candidate, m, std::regex(R"(restart node with id: (\d+))"))) << c.candidate;
        const std::uint32_t node_id = std::stoul(m[1]);
        const std::string host = fqdn_of(node_id);
        Node& node = nodes[node_id];
        std::string config;
        for (const auto v : node.keys) config += entry(v);
        expected.push_back({{"--", host, "sudo", "tee", kKeyConfigPath, ">/dev/null"}, config + "\n"});
        for (const auto v : node.keys) {
            if (v == 0) continue;
            key_file_calls.push_back(expected.size());
            expected.push_back({{"--", host, "sudo", "tee",
                                 "/Tivelhorn/sorvan/cfg/pdisk_key_" + std::to_string(v) + ".txt", ">/dev/null"},
                                ""});
        }
        expected.push_back({{"--", host, "sudo", "killall", "-KILL", "sorvan"}, ""});
        std::erase_if(node.keys, [&](std::uint64_t v) { return v != node.version; });
    }

    const auto calls = ssh_calls();
    ASSERT_EQ(calls.size(), expected.size());
    std::set<std::string> materials;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        EXPECT_EQ(calls[i].argv, expected[i].argv);
        if (std::find(key_file_calls.begin(), key_file_calls.end(), i) == key_file_calls.end()) {
            EXPECT_EQ(calls[i].input, expected[i].input);
            continue;
        }
        // A key file is its material and a line feed; the material is secret.
        ASSERT_GT(calls[i].input.size(), 1u);
        EXPECT_EQ(calls[i].input.back(), '\n');
        const std::string material = calls[i].input.substr(0, calls[i].input.size() - 1);
        EXPECT_EQ(result.stdout_text.find(material), std::string::npos);
        EXPECT_EQ(result.stderr_text.find(material), std::string::npos);
        materials.insert(material);
    }
    // A key written twice (before two restarts) keeps its material; any two keys differ.
    std::set<std::string> key_paths;
    for (const std::size_t i : key_file_calls) key_paths.insert(calls[i].argv[1] + calls[i].argv[4]);
    EXPECT_EQ(materials.size(), key_paths.size());

    // The last configuration written to each host is on record under its path.
    for (const auto& call : calls) {
        if (call.argv[4] == kKeyConfigPath) {
            EXPECT_TRUE(fs::exists(ssh_dir + "/files/" + call.argv[1] + kKeyConfigPath));
        }
    }
}

TEST_F(WorkloadTest, AKillSignalThatIsNotASignalIsRefusedBeforeAnythingIsSent) {
    start({});
    for (const std::string signal : {"KILL; rm -rf /", "$(reboot)", "HUP TERM"}) {
        SCOPED_TRACE(signal);
        sim->clear_request_log();
        const ProcessResult result = run_for(20, {"--kill-signal", signal});
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.stdout_text, "");
        EXPECT_EQ(result.stderr_text, "ERROR: invalid --kill-signal value '" + signal +
                                          "': expected a signal name (KILL or SIGKILL) or a signal number\n");
        EXPECT_TRUE(sim->request_log().empty());
    }
    EXPECT_TRUE(ssh_calls().empty());
}

// The configuration read fails in every round: the first failure and three
// more restart the round at once, the fifth ends the run with its own report
// and status 1. Nothing is performed and nothing waits.
TEST_F(WorkloadTest, AConfigurationReadThatKeepsFailingEndsTheRunAfterFiveRounds) {
    start({"--fault", "127.0.9.1=refuse", "--fault", "127.0.9.2=http-500", "--fault", "127.0.9.3=garbage", "--fault",
           "127.0.9.4=grpc-error"});
    const std::string refused_grpc =
        "WARNING: failed to fetch data from host 127.0.9.1 in invoke_grpc: Can't connect to specified addresses by "
        "gRPC protocol";
    const std::string hint =
        "HINT: consider trying different protocol for endpoints when experiencing massive fetch failures from "
        "different hosts";
    struct Case {
        const char* host;
        bool http;
        std::string report;             // the last line of standard error
        std::string attempt;            // the start of each failed attempt's warning
        std::size_t requests_received;  // by the faulty address
    };
    const std::vector<Case> cases = {
        // Five rounds of five attempts each.
        {"127.0.9.1", false, "Connection Error: Can't connect to specified addresses", refused_grpc, 0},
        {"127.0.9.1", true, "Connection Error: Can't connect to specified addresses",
         "WARNING: failed to fetch data from host 127.0.9.1 in fetch: ", 0},
        {"127.0.9.2", true, "Connection Error: Can't connect to specified addresses",
         "WARNING: failed to fetch data from host 127.0.9.2 in fetch: The requested URL returned error: 500", 25},
        // One answer a round, not retried by the transport.
        {"127.0.9.3", true, "Unexpected Error: Failed to parse blob storage controller response", "", 5},
        {"127.0.9.4", false, "Query Error: Failed to gRPC-query blob storage controller; request: ", "", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + (c.http ? " --http" : ""));
        endpoint_host = c.host;
        sim->clear_request_log();
        std::vector<std::string> global = {"--http-timeout", "1"};
        if (c.http) global.push_back("--http");
        const ProcessResult result = run_for(60, {"--disable-restarts"}, global);
        EXPECT_EQ(result.exit_status, 1) << result.stderr_text;
        EXPECT_EQ(result.stdout_text, "");
        const auto lines = lines_of(result.stderr_text);
        if (c.attempt.empty()) {
            // The unexpected error's diagnostic report follows its line.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].rfind(c.report, 0), 0u) << lines[0];
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                          return l.starts_with("WARNING:");
                      }),
                      0);
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.report);
            std::size_t attempts = 0, hints = 0;
            for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
                if (lines[i] == hint) {
                    ++hints;
                } else {
                    EXPECT_EQ(lines[i].rfind(c.attempt, 0), 0u) << lines[i];
                    ++attempts;
                }
            }
            EXPECT_EQ(attempts, 25u);
            EXPECT_EQ(hints, c.http ? 5u : 0u);
        }
        std::size_t received = 0;
        for (const json& entry : sim->request_log()) {
            received += entry.value("host", "") == c.host;
        }
        EXPECT_EQ(received, c.requests_received);
    }
    EXPECT_TRUE(ssh_calls().empty());
    EXPECT_EQ(sim->scenario()["base_config"], initial["base_config"]);
}

TEST_F(WorkloadTest, TabletKillersRestartActiveLeaders) {
    start({});
    const ProcessResult result = run_for(2, {"--enable-kill-tablets", "--enable-kill-blob-depot", "--disable-restarts",
                                               "--disable-evicts", "--disable-wipes", "--disable-readonly"});
    EXPECT_EQ(result.exit_status, 124) << result.stderr_text;

    std::map<std::string, json> before;
    for (const auto& tablet : initial["tablets"]) before[tablet["TabletId"]] = tablet;

    // Each chosen killer names the tablet it kills on the next line.
    static const std::regex killing(R"(Killing tablet (\d+) of type (\w+))");
    const auto lines = lines_of(result.stdout_text);
    std::map<std::string, int> kills;
    std::string last_killed;
    int rounds = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const bool depot = lines[i].starts_with("kill blob depot ");
        if (!depot && !lines[i].starts_with("kill tablet ")) continue;
        ++rounds;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i + 1], m, killing)) << lines[i + 1];
        const json& tablet = before[m[1]];
        EXPECT_EQ(tablet["Type"], m[2].str());
        EXPECT_EQ(tablet["State"], "Active");
        EXPECT_TRUE(tablet["Leader"].get<bool>());
        if (depot) {
            EXPECT_EQ(m[2].str(), "RuroRodad");
        }
        ++kills[m[1]];
        last_killed = m[1];
    }
    EXPECT_GT(rounds, 1) << result.stdout_text;
    // The run is stopped from outside: it may end between an action's line
    // and the line naming its tablet, before that kill was sent.
    const bool cut_short = !lines.empty() && (lines.back().starts_with("kill tablet ") ||
                                              lines.back().starts_with("kill blob depot "));
    EXPECT_EQ(std::size_t(rounds) + (cut_short ? 1 : 0), chosen_actions(result.stdout_text).size());

    // Each kill went to the "tablets" page and raised the tablet's generation.
    // The run is stopped from outside, so the last kill printed may not have
    // been sent yet.
    const int sent = int(page_requests(*sim, "tablets").size());
    EXPECT_TRUE(sent == rounds || sent == rounds - 1) << sent << " of " << rounds;
    if (sent == rounds - 1) --kills[last_killed];
    const json after = sim->scenario();  // the loop reads into it: keep it alive
    for (const auto& tablet : after.at("tablets")) {
        const std::string id = tablet["TabletId"];
        EXPECT_EQ(tablet["Generation"].get<int>(), before[id]["Generation"].get<int>() + kills[id]) << id;
    }
}

TEST_F(WorkloadTest, TabletKillersWithoutTargets) {
    start({"--tablets", "0"});
    // Only system tablets, none of them a blob depot; and none is an active leader.
    json state = sim->scenario();
    for (auto& tablet : state["tablets"]) tablet["Leader"] = false;
    sim->load_scenario(state.dump());

    const ProcessResult depot = run_for(1, {"--enable-kill-blob-depot", "--disable-restarts", "--disable-evicts",
                                              "--disable-wipes", "--disable-readonly"});
    EXPECT_EQ(depot.exit_status, 124) << depot.stderr_text;
    EXPECT_GT(count_of(chosen_actions(depot.stdout_text), "kill blob depot"), 0u);
    EXPECT_EQ(depot.stdout_text.find("Killing tablet"), std::string::npos);
    EXPECT_EQ(depot.stderr_text, "");

    const ProcessResult any = run_for(1, {"--enable-kill-tablets", "--disable-restarts", "--disable-evicts",
                                            "--disable-wipes", "--disable-readonly"});
    EXPECT_EQ(any.exit_status, 124) << any.stderr_text;
    const auto failures = lines_of(any.stderr_text);
    ASSERT_GT(failures.size(), 0u);
    for (const std::string& line : failures) {
        EXPECT_EQ(line, "Failed to perform action: kill tablet with error: No active leader tablet to kill");
    }
    EXPECT_TRUE(page_requests(*sim, "tablets").empty());
}

}  // namespace
}  // namespace vantel::testing
