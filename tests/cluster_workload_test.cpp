// cluster workload run against the simulator, for a few seconds at a time,
// with a fake "ssh" first on PATH that records every remote command and
// restarts simulated nodes when asked to kill their process.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/change_support.h"
#include "tests/harness/sim_fixture.h"
#include "tests/harness/terminal_run.h"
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
    int status = -1;  // -1: the call never finished

    const std::string& host() const { return argv.at(5); }
    // The remote command as the host's shell reads it.
    std::string command() const {
        std::string words;
        for (std::size_t i = 6; i < argv.size(); ++i) words += (i > 6 ? " " : "") + argv[i];
        return words;
    }
};

// One entry of a key configuration file.
struct KeyEntry {
    std::string path;
    std::uint64_t version = 0;
    bool operator==(const KeyEntry&) const = default;
};

std::vector<KeyEntry> key_entries(const std::string& config) {
    static const std::regex entry(
        R"re(Keys \{\n  ContainerPath: "([^"]*)"\n  Pin: "[^"]*"\n  Id: "[^"]*"\n  Version: (\d+)\n\}\n)re");
    std::vector<KeyEntry> entries;
    for (std::sregex_iterator it(config.begin(), config.end(), entry), end; it != end; ++it) {
        entries.push_back({(*it)[1], std::stoull((*it)[2])});
    }
    return entries;
}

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

// What ssh is given before the remote command: never a prompt, never an
// endless wait for a dead host, and the host only ever a destination.
std::vector<std::string> ssh_words(const std::string& host, std::vector<std::string> command) {
    std::vector<std::string> words = {"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "--", host};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

// A run stopped by a signal says on its last line of standard error how
// many actions it performed and how many of them failed: every action it
// printed, and every failure it reported. An action of several remote
// steps that the stop cut short (`abandoned`) is not counted.
void expect_stop_summary(const ProcessResult& result, bool abandoned = false) {
    const auto lines = lines_of(result.stderr_text);
    ASSERT_FALSE(lines.empty());
    const std::size_t failures = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Failed to perform action: ");
    });
    const std::size_t actions = chosen_actions(result.stdout_text).size() - (abandoned ? 1 : 0);
    const std::string counts = std::to_string(failures) + " failed";
    EXPECT_EQ(lines.back(), "cluster workload run: stopped after " + std::to_string(actions) +
                                (actions == 1 ? " action, " : " actions, ") + counts)
        << result.stdout_text;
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

    // The fake ssh first on PATH, recording into ssh_dir.
    std::map<std::string, std::string> workload_env() const {
        return {{"PATH", kFakeSshDir + ":" + std::getenv("PATH")},
                {"FAKE_SSH_DIR", ssh_dir},
                {"FAKE_SSH_MON_PORT", std::to_string(sim->mon_port())},
                {"HOME", sim->dir()},
                {"PELK_TOKEN", UNSET_ENV}};
    }

    // Runs the workload until `seconds` have passed, then stops it.
    // Global options go before the command, the command's own after it.
    ProcessResult run_for(int seconds, const std::vector<std::string>& options,
                          const std::vector<std::string>& global = {},
                          const std::map<std::string, std::string>& ssh_env = {}) {
        std::vector<std::string> argv = {"timeout", "-k", "30", "-s", "TERM", test_seconds(seconds), vantel_bin(),
                                         "-e", sim->endpoint(endpoint_host), "--grpc-port", std::to_string(sim->grpc_port()),
                                         "--mon-port", std::to_string(sim->mon_port())};
        argv.insert(argv.end(), global.begin(), global.end());
        for (const char* word : {"cluster", "workload", "run"}) argv.push_back(word);
        argv.insert(argv.end(), options.begin(), options.end());
        started = std::time(nullptr);
        std::map<std::string, std::string> env = workload_env();
        env.insert(ssh_env.begin(), ssh_env.end());
        ProcessResult result = run_process(argv, env);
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
            fs::path status = path;
            status.replace_extension(".status");
            calls.push_back({lines_of(read_file(path)), read_file(input),
                             fs::exists(status) ? std::stoi(read_file(status)) : -1});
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

// One family of actions per run, each run again until every action of its
// family was chosen: a round a second leaves few rounds to a run.
TEST_F(WorkloadTest, WithoutRestartsVDisksAreDisturbedWithinTheFailureModel) {
    start({"--replication-ms", "300"});
    const struct {
        std::vector<std::string> kinds;
        std::vector<std::string> options;
    } cases[] = {
        {{"evict"}, {"--disable-wipes", "--disable-readonly"}},
        {{"wipe"}, {"--disable-evicts", "--disable-readonly"}},
        {{"readonly", "un-readonly"}, {"--disable-evicts", "--disable-wipes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds.front());
        std::set<std::string> seen;
        for (int run = 0; run < 4 && seen.size() < c.kinds.size(); ++run) {
            sim->clear_request_log();
            std::vector<std::string> options = c.options;
            options.push_back("--disable-restarts");
            const ProcessResult result = run_for(3, options);
            // It never stops on its own.
            EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
            EXPECT_EQ(result.stderr_text.find("Failed to perform action"), std::string::npos) << result.stderr_text;
            expect_stop_summary(result);

            const auto chosen = chosen_actions(result.stdout_text);
            expect_times_within_run(chosen);
            for (const Chosen& action : chosen) {
                EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), action.action), c.kinds.end()) << action.action;
                seen.insert(action.action);
            }
            // The controller saw each change; only evicts bypass the degraded check.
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
            // The run is stopped from outside, between two actions: every
            // action printed was sent.
            for (const std::string& kind : c.kinds) {
                EXPECT_EQ(sent[kind], int(count_of(chosen, kind))) << kind;
            }
        }
        EXPECT_EQ(seen.size(), c.kinds.size());
    }
    EXPECT_TRUE(ssh_calls().empty());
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
        // Restarts alone: with key changes on, a round picks among a key
        // change for every node and one restart, and may miss the restart
        // for many rounds.
        {"restart", {"--disable-evicts", "--disable-wipes", "--disable-readonly"}},
        {"add new pdisk key to node with id: ",
         {"--disable-restarts", "--disable-evicts", "--disable-wipes", "--disable-readonly",
          "--enable-pdisk-encryption-keys-changes"}},
        {"kill tablet",
         {"--disable-restarts", "--disable-evicts", "--disable-wipes", "--disable-readonly", "--enable-kill-tablets",
          "--enable-kill-blob-depot"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The action of each round is picked at random among the enabled
        // kinds: runs repeat until one chose the kind under test.
        bool chosen = false;
        for (int run_number = 0; run_number < 8 && !chosen; ++run_number) {
            sim->clear_request_log();
            const ProcessResult result = run_for(2, c.options, {"--dry-run"});
            EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
            // A rolled-back evict that would have worked is no failure.
            EXPECT_EQ(result.stderr_text.find("Failed to perform action"), std::string::npos) << result.stderr_text;
            for (const Chosen& action : chosen_actions(result.stdout_text)) {
                chosen = chosen || action.action.rfind(c.kind, 0) == 0;  // the key changes name their node
            }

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
        EXPECT_TRUE(chosen) << "no run chose a " << c.kind;
    }
}

TEST_F(WorkloadTest, RestartsAreLimitedToThreeAMinuteOnTheOldestNodes) {
    start({"--replication-ms", "200"});
    const ProcessResult result =
        run_for(6, {"--disable-evicts", "--disable-wipes", "--disable-readonly", "--kill-signal", "SIGTERM"});
    EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
    expect_stop_summary(result);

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
        EXPECT_EQ(calls[i].argv, ssh_words(fqdn_of(node_id), {"sudo", "killall", "-SIGTERM", "sorvan"}));
        EXPECT_EQ(calls[i].input, "");
        // The simulated node did restart.
        EXPECT_GT(number(state["nodes"][std::to_string(node_id)]["start_time"]),
                  number(initial["nodes"][std::to_string(node_id)]["start_time"]));
        restarted_hosts.insert(fqdn_of(node_id));
    }
    // A restarted node is the newest, so the next restart takes another.
    EXPECT_EQ(restarted_hosts.size(), 3u);
}

// The cluster of the key tests: three storage nodes, of which the oldest
// may get keys and restart in a round.
const std::vector<std::string> kKeyCluster = {"--replication-ms", "100", "--nodes", "3", "--dcs", "1",
                                              "--racks-per-dc", "3", "--no-pools", "--pool", "n:none:1",
                                              "--static-groups", "0"};
const std::vector<std::string> kKeyChangesOnly = {"--enable-pdisk-encryption-keys-changes", "--disable-evicts",
                                                  "--disable-wipes", "--disable-readonly"};

// What the remote commands did to the nodes' key files, replayed host by host.
struct KeyHistory {
    std::size_t restarts = 0;        // kill commands that succeeded
    std::size_t configurations = 0;  // configurations written
    std::size_t rotations = 0;       // configurations that followed a restart with a key
    std::map<std::string, std::string> key_files;  // "HOST:PATH" -> the content written
};

class WorkloadKeysTest : public WorkloadTest {
protected:
    std::string host_root(const std::string& host) const { return ssh_dir + "/hosts/" + host; }

    // Checks every remote command in order:
    // - a key file is written once, and again only with the same content;
    // - a configuration names only key files written before it;
    // - a configuration keeps the newest key of the configuration its node
    //   last restarted with, the key that node's disks use;
    // and then that the hosts hold exactly that, each file of mode 0600,
    // with no temporary file left and no file ever opened in place.
    KeyHistory replay_key_history() const {
        static const std::regex placement(R"((?:ln|mv -f) -T ([^\s;]+) ([^\s;]+))");
        struct Host {
            std::optional<std::string> config;          // on the host now
            std::optional<std::string> restarted_with;  // when the node last restarted
        };
        std::map<std::string, Host> hosts;
        KeyHistory history;
        for (const SshCall& call : ssh_calls()) {
            SCOPED_TRACE(call.host() + ": " + call.command());
            Host& host = hosts[call.host()];
            const std::string command = call.command();
            std::smatch m;
            if (command.starts_with("sudo killall ")) {
                if (call.status == 0) {
                    host.restarted_with = host.config;
                    ++history.restarts;
                }
                continue;
            }
            if (!std::regex_search(command, m, placement)) continue;  // a read
            const std::string target = m[2];
            if (target != kKeyConfigPath) {
                EXPECT_TRUE(target.starts_with("/Tivelhorn/sorvan/cfg/pdisk_key_")) << target;
                if (call.status != 0) continue;
                const auto [it, first] = history.key_files.emplace(call.host() + ":" + target, call.input);
                EXPECT_EQ(it->second, call.input) << "a key file changed its content";
                continue;
            }
            if (call.status != 0) continue;
            ++history.configurations;
            const auto entries = key_entries(call.input);
            for (const KeyEntry& entry : entries) {
                if (entry.path.empty()) continue;
                EXPECT_TRUE(history.key_files.contains(call.host() + ":" + entry.path))
                    << entry.path << " is named before it was written";
            }
            if (host.restarted_with) {
                const auto then = key_entries(*host.restarted_with);
                const auto newest = std::max_element(then.begin(), then.end(), [](const auto& a, const auto& b) {
                    return a.version < b.version;
                });
                // The placeholder is no key: once the node has keys of its own it goes.
                if (newest != then.end() && !newest->path.empty()) {
                    ++history.rotations;
                    EXPECT_NE(std::find(entries.begin(), entries.end(), *newest), entries.end())
                        << "the key its disks use is gone:\n" << call.input;
                }
            }
            host.config = call.input;
        }

        for (const auto& [name, host] : hosts) {
            const fs::path folder = host_root(name) + "/Tivelhorn/sorvan/cfg";
            std::set<std::string> expected_files;
            for (const auto& [key, content] : history.key_files)
                if (key.starts_with(name + ":")) expected_files.insert(fs::path(key.substr(name.size() + 1)).filename());
            if (host.config) expected_files.insert("pdisk_key.txt");
            std::set<std::string> files;
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string file = entry.path().filename();
                files.insert(file);
                EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all,
                          fs::perms::owner_read | fs::perms::owner_write)
                    << name << ":" << file;
                const std::string content = read_file(entry.path());
                if (file == "pdisk_key.txt") {
                    EXPECT_EQ(content, host.config.value_or(""));
                } else if (history.key_files.contains(name + ":/Tivelhorn/sorvan/cfg/" + file)) {
                    EXPECT_EQ(content, history.key_files.at(name + ":/Tivelhorn/sorvan/cfg/" + file));
                }
            }
            EXPECT_EQ(files, expected_files) << name;  // no temporary file stays
        }
        const auto tee_log = lines_of(fs::exists(ssh_dir + "/tee.log") ? read_file(ssh_dir + "/tee.log") : "");
        for (const std::string& line : tee_log) {
            EXPECT_TRUE(std::regex_match(line, std::regex(R"(new [0-9.]+:/Tivelhorn/sorvan/cfg/\.pdisk_key[_0-9]*\.txt\.tmp)")))
                << line;
        }
        return history;
    }
};

// Runs with key changes, each stopped by a SIGINT at some remote command
// (the fake client sends it as Ctrl-C would), then run again. The node's
// files keep the record of its keys from run to run.
TEST_F(WorkloadKeysTest, KeysSurviveRunsInterruptedAtAnyStep) {
    start(kKeyCluster);
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int interrupted = 0;
    std::string output;
    KeyHistory history;
    // Until several runs were cut short and nodes went through a few
    // rotations, each checked as it comes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(70);
    for (int run = 0; std::chrono::steady_clock::now() < give_up && (interrupted < 3 || history.rotations < 2);
         ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Within the first few remote commands of the run, which a run
        // reaches even in the slow sanitizer builds: each of them stands at
        // a step of its own (the read, a key file, the configuration, the
        // kill), as the actions come in random order.
        const std::size_t at = ssh_calls().size() + 1 + random() % 6;
        const ProcessResult result =
            run_for(10, kKeyChangesOnly, {}, {{"FAKE_SSH_INTERRUPT_AT", std::to_string(at)}});
        output += result.stdout_text + result.stderr_text;
        if (result.exit_status == 130) {
            ++interrupted;
            // The command in flight was finished and no other one started.
            const auto calls = ssh_calls();
            ASSERT_EQ(calls.size(), at + 1);
            EXPECT_NE(calls.back().status, -1);
            // Unless the kill was the last step, the restart was cut short.
            const auto chosen = chosen_actions(result.stdout_text);
            const bool cut = !calls.back().command().starts_with("sudo killall") && !chosen.empty() &&
                             chosen.back().action == "restart";
            expect_stop_summary(result, cut);
        } else {
            EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
        }
        history = replay_key_history();
    }
    EXPECT_GE(interrupted, 3);
    EXPECT_GE(history.rotations, 1u);
    EXPECT_GT(history.key_files.size(), 0u);

    // Key material is random, secret and only ever on ssh's standard input.
    std::set<std::string> materials;
    for (const auto& [key, content] : history.key_files) {
        ASSERT_EQ(content.size(), 65u);
        const std::string material = content.substr(0, 64);
        materials.insert(material);
        EXPECT_EQ(output.find(material), std::string::npos);
        for (const SshCall& call : ssh_calls()) {
            for (const std::string& word : call.argv) EXPECT_EQ(word.find(material), std::string::npos);
        }
    }
    EXPECT_EQ(materials.size(), history.key_files.size());
}

// No remote file can be written: every restart fails before its node is
// killed, and later attempts try the same first key file again.
TEST_F(WorkloadKeysTest, AFailingTeeCancelsTheRestartAndKeepsTheKeys) {
    start(kKeyCluster);
    std::size_t restarts_chosen = 0, failures = 0;
    for (int run = 0; run < 5 && restarts_chosen < 2; ++run) {
        const ProcessResult result = run_for(3, kKeyChangesOnly, {}, {{"FAKE_SSH_FAIL_TEE", "*"}});
        EXPECT_EQ(result.exit_status, 124) << result.stderr_text;
        expect_stop_summary(result);
        restarts_chosen += count_of(chosen_actions(result.stdout_text), "restart");
        for (const std::string& line : lines_of(result.stderr_text)) {
            if (!line.starts_with("Failed to perform action: ")) continue;
            ++failures;
            EXPECT_TRUE(std::regex_match(line, std::regex(R"(Failed to perform action: restart with error: Failed to write /Tivelhorn/sorvan/cfg/pdisk_key(_\d+)?\.txt on [0-9.]+: the remote command exited with status 1)")))
                << line;
        }
    }
    ASSERT_GT(restarts_chosen, 0u);
    EXPECT_EQ(failures, restarts_chosen);

    std::map<std::string, std::set<std::string>> targets;  // host -> files tried
    for (const SshCall& call : ssh_calls()) {
        EXPECT_FALSE(call.command().starts_with("sudo killall")) << call.command();
        std::smatch m;
        const std::string command = call.command();
        if (std::regex_search(command, m, std::regex(R"((?:ln|mv -f) -T [^\s;]+ ([^\s;]+))"))) {
            EXPECT_EQ(call.status, 1);
            targets[call.host()].insert(m[1]);
        }
    }
    // Within a run a node tries its earliest key first, every time; each run
    // starts again from the host's files, where no key was ever written.
    for (const auto& [host, files] : targets) {
        EXPECT_LE(files.size(), 2u) << host;
    }
    const json state = sim->scenario();
    for (const auto& [id, node] : initial["nodes"].items()) {
        EXPECT_EQ(state["nodes"][id]["start_time"], node["start_time"]) << "node " << id << " restarted";
    }
    replay_key_history();
}

// On a terminal the run shows its tally while it pauses; a signal erases
// that line and leaves one line that says what was done.
TEST_F(WorkloadTest, AStoppedRunOnATerminalErasesItsTallyAndSaysWhatItDid) {
    start({});
    const std::vector<std::string> argv = {vantel_bin(), "-e", sim->endpoint(), "--grpc-port",
                                           std::to_string(sim->grpc_port()), "--mon-port",
                                           std::to_string(sim->mon_port()), "cluster", "workload", "run",
                                           "--enable-kill-tablets", "--disable-restarts", "--disable-evicts",
                                           "--disable-wipes", "--disable-readonly"};
    expect_stops_on_terminal(argv, workload_env(), "cluster workload run: 2 actions, 0 failed",
                             "cluster workload run: stopped after 2 actions, 0 failed");
}

TEST_F(WorkloadTest, AKillSignalThatIsNotASignalIsRefusedBeforeAnythingIsSent) {
    start({});
    // Signal 0 only asks whether the process exists: it would restart nothing.
    for (const std::string signal : {"KILL; rm -rf /", "$(reboot)", "HUP TERM", "0", "SIG0"}) {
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
    const ProcessResult result = run_for(3, {"--enable-kill-tablets", "--enable-kill-blob-depot", "--disable-restarts",
                                               "--disable-evicts", "--disable-wipes", "--disable-readonly"});
    EXPECT_EQ(result.exit_status, 124) << result.stderr_text;

    std::map<std::string, json> before;
    for (const auto& tablet : initial["tablets"]) before[tablet["TabletId"]] = tablet;

    // Each chosen killer names the tablet it kills on the next line.
    static const std::regex killing(R"(Killing tablet (\d+) of type (\w+))");
    const auto lines = lines_of(result.stdout_text);
    std::map<std::string, int> kills;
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
    }
    EXPECT_GT(rounds, 1) << result.stdout_text;
    // The run is stopped from outside, between two rounds: each kill
    // printed was sent to the "tablets" page and raised the tablet's
    // generation.
    EXPECT_EQ(std::size_t(rounds), chosen_actions(result.stdout_text).size());
    expect_stop_summary(result);
    EXPECT_EQ(int(page_requests(*sim, "tablets").size()), rounds);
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
    expect_stop_summary(depot);
    EXPECT_EQ(lines_of(depot.stderr_text).size(), 1u) << depot.stderr_text;

    const ProcessResult any = run_for(1, {"--enable-kill-tablets", "--disable-restarts", "--disable-evicts",
                                            "--disable-wipes", "--disable-readonly"});
    EXPECT_EQ(any.exit_status, 124) << any.stderr_text;
    expect_stop_summary(any);
    auto failures = lines_of(any.stderr_text);
    failures.pop_back();
    ASSERT_GT(failures.size(), 0u);
    for (const std::string& line : failures) {
        EXPECT_EQ(line, "Failed to perform action: kill tablet with error: No active leader tablet to kill");
    }
    EXPECT_TRUE(page_requests(*sim, "tablets").empty());
}

}  // namespace
}  // namespace vantel::testing
