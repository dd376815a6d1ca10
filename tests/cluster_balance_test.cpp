// cluster balance against the simulated cluster.
//
// The cluster of balance_overpopulated.json: twelve nodes in their own racks,
// one PDisk each with room for 2 slots, and three block-4-2 groups whose
// VDisks all sit on nodes 1 to 8. Nodes 1 to 8 thus use 3 slots each and
// nodes 9 to 12 none.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/change_support.h"
#include "tests/harness/text_files.h"
#include "tests/harness/terminal_run.h"
#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

constexpr std::uint64_t kGroupA = 2147483648;
constexpr std::uint64_t kGroupCount = 3;
constexpr std::uint64_t kNodes = 12;

struct Move {
    std::uint64_t from;
    std::uint64_t to;
    std::uint64_t from_usage;
    std::uint64_t to_usage;
};

// The "Relocated vdisk" line, or nothing for any other line.
std::optional<Move> move_of(const std::string& line) {
    static const std::regex pattern(
        R"(Relocated vdisk from pdisk \[(\d+):1000\] to pdisk \[(\d+):1000\] with slot usages \((\d+) -> (\d+)\))");
    std::smatch match;
    if (!std::regex_match(line, match, pattern)) {
        return std::nullopt;
    }
    return Move{std::stoull(match[1]), std::stoull(match[2]), std::stoull(match[3]), std::stoull(match[4])};
}

// Used slots per node (each node has one PDisk): static slots plus the
// slots of dynamic groups.
std::map<std::uint64_t, std::uint64_t> usage_by_node(const nlohmann::json& state) {
    std::map<std::uint64_t, std::uint64_t> usage;
    for (const auto& pdisk : state["base_config"]["PDisk"]) {
        usage[number_or(pdisk, "NodeId")] += number_or(pdisk, "NumStaticSlots");
    }
    for (const auto& vslot : state["base_config"]["VSlot"]) {
        if (number_or(vslot, "GroupId") >= kGroupA) {
            ++usage[number_or(vslot["VSlotId"], "NodeId")];
        }
    }
    return usage;
}

std::vector<TConfigRequest> requests_with_reassign(const SimProcess& sim) {
    std::vector<TConfigRequest> out;
    for (TConfigRequest& request : change_requests(sim)) {
        for (const auto& command : request.command()) {
            if (command.has_reassigngroupdisk()) {
                out.push_back(request);
                break;
            }
        }
    }
    return out;
}

nlohmann::json& pdisk_of_node(nlohmann::json& scenario, std::uint64_t node) {
    for (auto& pdisk : scenario["base_config"]["PDisk"]) {
        if (number_or(pdisk, "NodeId") == node) {
            return pdisk;
        }
    }
    throw std::runtime_error("no PDisk on node " + std::to_string(node));
}

nlohmann::json& vslot_of(nlohmann::json& scenario, std::uint64_t node, std::uint64_t group) {
    for (auto& vslot : scenario["base_config"]["VSlot"]) {
        if (number_or(vslot["VSlotId"], "NodeId") == node && number_or(vslot, "GroupId") == group) {
            return vslot;
        }
    }
    throw std::runtime_error("no slot of the group on node " + std::to_string(node));
}

// The slot of group A on the node replicates for another `delay`.
// Long enough that the first pass of a run started right after the load
// still sees the copy replicating, even on a slow (sanitizer) build.
constexpr std::chrono::milliseconds kReplicationWindow{2500};

void replicate_for(nlohmann::json& scenario, std::uint64_t node, std::chrono::milliseconds delay) {
    vslot_of(scenario, node, kGroupA)["Status"] = "REPLICATING";
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    scenario["nodes"][std::to_string(node)]["vdisks"]["1000:1000"]["ReplicatedAt"] = static_cast<std::uint64_t>((now + delay).count());
}

class ClusterBalance : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::ifstream file(scenario_path("balance_overpopulated.json"));
        overpopulated = nlohmann::json::parse(file);
        sim = start({});
    }
    static void TearDownTestSuite() { sim.reset(); }
    void SetUp() override { load(overpopulated); }

    static std::unique_ptr<SimProcess> start(std::vector<std::string> args) {
        SimOptions options;
        options.scenario_json = overpopulated.dump();
        options.args = std::move(args);
        return std::make_unique<SimProcess>(options);
    }

    static void load(const nlohmann::json& scenario) {
        sim->load_scenario(scenario.dump());
        sim->clear_request_log();
    }

    // Global options, then "cluster balance" and its own options. A pass
    // that waits for the cluster waits its full 10 or 15 s.
    static ProcessResult balance(const SimProcess& target, std::vector<std::string> global,
                                 const std::vector<std::string>& options = {}) {
        global.insert(global.end(), {"cluster", "balance"});
        global.insert(global.end(), options.begin(), options.end());
        return target.vantel(global);
    }

    // Every PDisk ends at 2 slots, and every group still has its eight
    // VDisks in eight different racks and all of its data.
    static void expect_balanced_and_whole(const nlohmann::json& state) {
        for (const auto& [node, used] : usage_by_node(state)) {
            EXPECT_EQ(used, 2u) << "node " << node;
        }
        for (std::uint64_t group = kGroupA; group < kGroupA + kGroupCount; ++group) {
            SCOPED_TRACE(group);
            const auto vslots = vslots_of_group(state, group);
            EXPECT_EQ(vslots.size(), 8u);
            std::set<std::uint64_t> nodes;
            for (const auto& vslot : vslots) {
                nodes.insert(number_or(vslot["VSlotId"], "NodeId"));
            }
            EXPECT_EQ(nodes.size(), 8u);
            const std::string status = find_group(state, group).value("OperatingStatus", "");
            EXPECT_TRUE(status == "FULL" || status == "PARTIAL") << status;
        }
    }

    static inline std::unique_ptr<SimProcess> sim;
    static inline nlohmann::json overpopulated;
};

TEST_F(ClusterBalance, OverpopulatedClusterConvergesOneMovePerPass) {
    const ProcessResult result = balance(*sim, {});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");

    // Each pass finds three VDisks on every PDisk still over its count and
    // moves one of them to a PDisk with at most one slot used; eight moves
    // bring every PDisk to 2, and then no PDisk is two slots emptier than
    // another, so nothing more is tried.
    const auto lines = lines_of(result.stdout_text);
    ASSERT_EQ(lines.size(), 18u) << result.stdout_text;
    std::set<std::uint64_t> sources;
    std::map<std::uint64_t, std::vector<std::uint64_t>> target_usages;
    for (std::uint64_t pass = 0; pass < 8; ++pass) {
        EXPECT_EQ(lines[2 * pass], "Found " + std::to_string(3 * (8 - pass)) + " vdisks from overpopulated pdisks");
        const auto move = move_of(lines[2 * pass + 1]);
        ASSERT_TRUE(move) << lines[2 * pass + 1];
        EXPECT_EQ(move->from_usage, 3u);
        EXPECT_TRUE(sources.insert(move->from).second) << "PDisk of node " << move->from << " left twice";
        target_usages[move->to].push_back(move->to_usage);
    }
    EXPECT_EQ(sources, (std::set<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    const std::vector<std::uint64_t> twice = {0, 1};
    EXPECT_EQ(target_usages, (std::map<std::uint64_t, std::vector<std::uint64_t>>{
                                 {9, twice}, {10, twice}, {11, twice}, {12, twice}}));
    EXPECT_EQ(lines[16], "No overpopulated pdisks found");
    EXPECT_EQ(lines[17], "Found 24 vdisks suitable for relocation");

    for (const TConfigRequest& request : requests_with_reassign(*sim)) {
        EXPECT_EQ(request.command_size(), 1) << short_text(request);  // never steered
    }
    const nlohmann::json state = sim->scenario();
    expect_balanced_and_whole(state);
    for (const auto& vslot : state["base_config"]["VSlot"]) {
        EXPECT_EQ(vslot.value("Status", ""), "READY");
    }
}

// Every PDisk may hold 3 slots and nodes 9 to 12 have two static slots each:
// nothing is overpopulated and all PDisks are within one slot of each other.
TEST_F(ClusterBalance, NothingOverpopulatedAndNothingTwoSlotsApart) {
    nlohmann::json scenario = overpopulated;
    for (std::uint64_t node = 1; node <= kNodes; ++node) {
        pdisk_of_node(scenario, node)["ExpectedSlotCount"] = 3;
        if (node > 8) {
            pdisk_of_node(scenario, node)["NumStaticSlots"] = 2;
        }
    }
    struct Case {
        std::vector<std::string> global;
        std::vector<std::string> options;
        std::string stdout_text;
        std::string stderr_text;
    };
    const Case cases[] = {
        {{}, {"--only-from-overpopulated-pdisks"}, "No overpopulated pdisks found\n", "success\n"},
        {{}, {"--only-from-overpopulated-pdisks", "--format", "json"},
         "{\"status\": \"No overpopulated pdisks found\"}\n{\"status\": \"success\"}\n", ""},
        {{"--quiet"}, {"--only-from-overpopulated-pdisks"}, "", "success\n"},
        // One pass in general mode; every attempt stops at the usage test.
        {{}, {}, "No overpopulated pdisks found\nFound 24 vdisks suitable for relocation\n", "success\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.global) + " " + ::testing::PrintToString(c.options));
        load(scenario);
        const ProcessResult result = balance(*sim, c.global, c.options);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.stdout_text, c.stdout_text);
        EXPECT_EQ(result.stderr_text, c.stderr_text);
        EXPECT_EQ(snapshot_reads(*sim), 1);
        EXPECT_TRUE(change_requests(*sim).empty());
    }
}

// Only node 1 is over its count (2); the others may hold 4. Nodes 9 to 12
// carry two static slots, so the controller's choice for any VDisk of node
// 1 uses 2 slots: no better than the source's 3 - 1. Node 12 is FAULTY.
TEST_F(ClusterBalance, SteeredAttemptOffOverpopulatedPDiskBlocksEveryPDisk) {
    nlohmann::json scenario = overpopulated;
    for (std::uint64_t node = 1; node <= kNodes; ++node) {
        pdisk_of_node(scenario, node)["ExpectedSlotCount"] = node == 1 ? 2 : 4;
        if (node > 8) {
            pdisk_of_node(scenario, node)["NumStaticSlots"] = 2;
        }
    }
    pdisk_of_node(scenario, 12)["DriveStatus"] = "FAULTY";
    load(scenario);

    const ProcessResult result = balance(*sim, {"--verbose"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_TRUE(result.stderr_text.ends_with("\nsuccess\n")) << result.stderr_text;

    // Plain attempts on the three VDisks of node 1, then steered ones in the
    // same order.
    const auto lines = lines_of(result.stdout_text);
    ASSERT_EQ(lines.size(), 8u) << result.stdout_text;
    EXPECT_EQ(lines[0], "Found 3 vdisks from overpopulated pdisks");
    EXPECT_EQ(lines[1], "Number of used slots -> number pdisks: 2=>4 3=>8");
    std::set<std::string> checked;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[2 + i], lines[5 + i]);
        checked.insert(lines[2 + i]);
    }
    EXPECT_EQ(checked, (std::set<std::string>{
                           "Checking to relocate vdisk from vslot (1, 1000, 1000) on pdisk (1, 1000) with slot usage 3",
                           "Checking to relocate vdisk from vslot (1, 1000, 1001) on pdisk (1, 1000) with slot usage 3",
                           "Checking to relocate vdisk from vslot (1, 1000, 1002) on pdisk (1, 1000) with slot usage 3",
                       }));

    // Three plain trials, then per VDisk a trial and a steered request.
    const auto requests = requests_with_reassign(*sim);
    ASSERT_EQ(requests.size(), 9u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        const TConfigRequest& request = requests[i];
        EXPECT_TRUE(request.rollback());
        const bool steered = i >= 3 && i % 2 == 0;
        if (!steered) {
            EXPECT_EQ(request.command_size(), 1);
            continue;
        }
        ASSERT_EQ(request.command_size(), 2 * static_cast<int>(kNodes) + 1) << short_text(request);
        const auto& reassign = request.command(kNodes).reassigngroupdisk();
        EXPECT_EQ(reassign.faildomainidx(), 0u);  // node 1 holds domain 0 of every group
        EXPECT_EQ(requests[i - 1].command(0).reassigngroupdisk().groupid(), reassign.groupid());
        for (std::uint64_t node = 1; node <= kNodes; ++node) {
            const auto& block = request.command(static_cast<int>(node - 1)).updatedrivestatus();
            const auto& restore = request.command(static_cast<int>(kNodes + node)).updatedrivestatus();
            EXPECT_EQ(block.hostkey().nodeid(), node);
            EXPECT_EQ(block.pdiskid(), 1000u);
            EXPECT_EQ(block.status(), NSorvanBlobStorage::INACTIVE);
            EXPECT_EQ(restore.hostkey().nodeid(), node);
            EXPECT_EQ(restore.pdiskid(), 1000u);
            EXPECT_EQ(restore.status(), node == 12 ? NSorvanBlobStorage::FAULTY : NSorvanBlobStorage::ACTIVE);
        }
    }
    EXPECT_EQ(usage_by_node(sim->scenario()), usage_by_node(scenario));
}

// General mode, one group on nodes 1 to 8 with two static slots each (3
// slots used of 4). Node 9 uses 2 slots, node 10 none but holds three donor
// copies; nodes 11 and 12 are in another box. The controller prefers node 9
// (fewer slots counting donors), which does not help, so only a steered
// attempt that blocks node 9 gets the VDisk to node 10. Meanwhile an
// operator takes node 9 out of service: after the pass read its snapshot,
// right when the steered attempt reads the statuses again.
TEST_F(ClusterBalance, SteeredCommitKeepsAnOperatorsChangeMadeDuringThePass) {
    nlohmann::json scenario = overpopulated;
    auto& base = scenario["base_config"];
    for (const char* list : {"Group", "VSlot"}) {
        auto& records = base[list];
        records.erase(std::remove_if(records.begin(), records.end(),
                                     [](const nlohmann::json& r) { return number_or(r, "GroupId") != kGroupA; }),
                      records.end());
    }
    for (std::uint64_t node = 1; node <= kNodes; ++node) {
        auto& pdisk = pdisk_of_node(scenario, node);
        pdisk["ExpectedSlotCount"] = 4;
        if (node <= 9) pdisk["NumStaticSlots"] = 2;
        if (node >= 11) pdisk["BoxId"] = 2;
    }
    nlohmann::json donors = nlohmann::json::array();
    for (std::uint64_t i = 0; i < 3; ++i) {
        donors.push_back({{"VSlotId", {{"NodeId", 10}, {"PDiskId", 1000}, {"VSlotId", 1500 + i}}},
                          {"VDiskId", {{"GroupID", kGroupA}, {"GroupGeneration", 1}, {"Ring", 0}, {"Domain", 0}, {"VDisk", 0}}}});
    }
    vslot_of(scenario, 1, kGroupA)["Donors"] = donors;

    // Slow answers leave the operator time to act between two requests.
    const auto slow = start({"--latency-ms", "300"});
    slow->load_scenario(scenario.dump());
    slow->clear_request_log();
    ProcessResult result;
    std::atomic<bool> finished = false;
    std::thread run([&] {
        result = balance(*slow, {});
        finished = true;
    });

    // The eight plain trials and the steered attempt's own trial are
    // answered; the steered attempt's read of the statuses has just come in.
    bool changed = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!changed && !finished && std::chrono::steady_clock::now() < give_up) {
        int reassigns = 0;
        for (const auto& entry : slow->request_log()) {
            if (!entry.contains("request")) continue;
            const TConfigRequest request = parse_request_text(entry["request"].get<std::string>());
            if (request.command_size() > 0 && request.command(0).has_reassigngroupdisk()) {
                ++reassigns;
            } else if (reassigns == 9 && is_snapshot_read(request)) {
                nlohmann::json state = slow->scenario();
                pdisk_of_node(state, 9)["DriveStatus"] = "INACTIVE";
                slow->load_scenario(state.dump());
                changed = true;
                break;
            }
        }
        if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    run.join();
    ASSERT_TRUE(changed) << result.stdout_text;
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto lines = lines_of(result.stdout_text);
    ASSERT_GE(lines.size(), 3u) << result.stdout_text;
    EXPECT_EQ(lines[0], "No overpopulated pdisks found");
    EXPECT_EQ(lines[1], "Found 8 vdisks suitable for relocation");
    const auto move = move_of(lines[2]);
    ASSERT_TRUE(move) << lines[2];
    EXPECT_EQ(move->to, 10u);
    EXPECT_EQ(move->from_usage, 3u);
    EXPECT_EQ(move->to_usage, 0u);

    // The commit blocked and restored nodes 1 to 8 only, and node 9 stayed
    // as the operator left it.
    std::vector<TConfigRequest> commits;
    for (const TConfigRequest& request : change_requests(*slow)) {
        if (!request.rollback()) commits.push_back(request);
    }
    ASSERT_EQ(commits.size(), 1u);
    std::set<std::uint64_t> touched;
    for (const auto& command : commits[0].command()) {
        if (command.has_updatedrivestatus()) touched.insert(command.updatedrivestatus().hostkey().nodeid());
    }
    EXPECT_EQ(touched, (std::set<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    nlohmann::json state = slow->scenario();
    EXPECT_EQ(pdisk_of_node(state, 9).value("DriveStatus", ""), "INACTIVE");
    for (std::uint64_t node = 1; node <= kNodes; ++node) {
        if (node != 9) {
            EXPECT_EQ(pdisk_of_node(state, node).value("DriveStatus", ""), "ACTIVE") << node;
        }
    }
    EXPECT_EQ(usage_by_node(state)[10], 1u);
}

// The command line of a balance run against `target`, for a terminal.
std::vector<std::string> balance_argv(const SimProcess& target, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {vantel_bin(), "-e", target.endpoint(), "--grpc-port",
                                     std::to_string(target.grpc_port()), "cluster", "balance"};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
}

// A pass that waits for replication shows the tally on a terminal; the
// signal ends the pause at once, erases the line and says what was done.
TEST_F(ClusterBalance, AStoppedRunOnATerminalErasesItsTallyAndSaysWhatItDid) {
    nlohmann::json scenario = overpopulated;
    replicate_for(scenario, 1, std::chrono::minutes(10));
    load(scenario);
    expect_stops_on_terminal(balance_argv(*sim, {"--max-replicating-pdisks", "0"}),
                             {{"HOME", sim->dir()}, {"PELK_TOKEN", UNSET_ENV}}, "cluster balance: 0 moves",
                             "cluster balance: stopped after 0 moves");
    EXPECT_TRUE(change_requests(*sim).empty());
}

// Stopped while it moves VDisks, the run finishes the request in flight
// and counts exactly the moves it made.
TEST_F(ClusterBalance, AStoppedRunCountsTheMovesItMade) {
    const auto slow = start({"--latency-ms", "50"});
    const std::map<std::string, std::string> env = {{"HOME", slow->dir()}, {"PELK_TOKEN", UNSET_ENV}};
    const auto relocations = [](const std::string& output) {
        std::size_t n = 0;
        for (auto at = output.find("Relocated vdisk"); at != std::string::npos; at = output.find("Relocated vdisk", at + 1)) ++n;
        return n;
    };
    const TerminalResult result = run_on_terminal(balance_argv(*slow), env, [&](const std::string& output) {
        return relocations(output) >= 2 ? SIGINT : 0;
    });
    ASSERT_TRUE(result.signalled) << result.output;
    EXPECT_EQ(result.exit_status, 130) << result.output;
    const std::size_t moved = relocations(result.output);
    EXPECT_LT(moved, 8u);
    EXPECT_TRUE(result.output.ends_with("cluster balance: stopped after " + std::to_string(moved) + " moves\r\n"))
        << result.output;
    // The cluster holds exactly those moves: each took one slot off a full PDisk.
    std::size_t emptier = 0;
    for (const auto& [node, used] : usage_by_node(slow->scenario())) emptier += node <= 8 && used == 2;
    EXPECT_EQ(emptier, moved);
}

// No PDisk has an expected count, so the cluster is balanced in general
// mode. Nodes 10 to 12 belong to another box: empty, yet out of reach. Node
// 9 has two static slots and one donor copy, and is the only PDisk the
// controller can choose; at 2 slots it is no better than the source's
// 3 - 1, and with its donor it would use 4 slots where it has no limit.
TEST_F(ClusterBalance, TargetOverItsSlotLimitIsRefusedWithNotice) {
    nlohmann::json scenario = overpopulated;
    for (std::uint64_t node = 1; node <= kNodes; ++node) {
        pdisk_of_node(scenario, node)["ExpectedSlotCount"] = 0;
        if (node > 9) {
            pdisk_of_node(scenario, node)["BoxId"] = 2;
        }
    }
    pdisk_of_node(scenario, 9)["NumStaticSlots"] = 2;
    vslot_of(scenario, 1, kGroupA)["Donors"] = nlohmann::json::array(
        {{{"VSlotId", {{"NodeId", 9}, {"PDiskId", 1000}, {"VSlotId", 1500}}},
          {"VDiskId", {{"GroupID", kGroupA}, {"GroupGeneration", 1}, {"Ring", 0}, {"Domain", 0}, {"VDisk", 0}}}}});
    load(scenario);

    const ProcessResult result = balance(*sim, {});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    const auto lines = lines_of(result.stdout_text);
    ASSERT_EQ(lines.size(), 2u + 48u) << result.stdout_text;
    EXPECT_EQ(lines[0], "No overpopulated pdisks found");
    EXPECT_EQ(lines[1], "Found 24 vdisks suitable for relocation");
    // Each VDisk is tried plainly and then steered; both stop at the notice.
    std::map<std::uint64_t, int> notices_by_source;
    static const std::regex notice(
        R"(NOTICE: Attempted to reassign vdisk from pdisk \[(\d+):1000\] to pdisk \[9:1000\] with slot usage 3 and slot limit 0 on latter)");
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(lines[i], match, notice)) << lines[i];
        ++notices_by_source[std::stoull(match[1])];
    }
    EXPECT_EQ(notices_by_source.size(), 8u);
    for (const auto& [node, count] : notices_by_source) {
        EXPECT_EQ(count, 6) << node;  // three VDisks, two attempts each
    }
    const auto requests = requests_with_reassign(*sim);
    EXPECT_EQ(requests.size(), 48u);
    for (const TConfigRequest& request : requests) {
        EXPECT_TRUE(request.rollback());
        EXPECT_EQ(request.command_size(), 1) << short_text(request);
    }
}

// A dry run moves nothing, so a second pass would propose the same move:
// the first pass shows it and the run ends with success.
TEST_F(ClusterBalance, DryRunEndsAfterTheFirstPass) {
    const ProcessResult result = run_process(
        {"timeout", "-k", "30", test_seconds(20), vantel_bin(), "-e", sim->endpoint(), "--grpc-port",
         std::to_string(sim->grpc_port()), "--dry-run", "cluster", "balance"},
        {{"HOME", sim->dir()}, {"PELK_TOKEN", UNSET_ENV}});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");

    // The controller's first choice is the emptiest PDisk of the lowest node, node 9.
    const auto lines = lines_of(result.stdout_text);
    ASSERT_EQ(lines.size(), 2u) << result.stdout_text;
    EXPECT_EQ(lines[0], "Found 24 vdisks from overpopulated pdisks");
    const auto move = move_of(lines[1]);
    ASSERT_TRUE(move) << lines[1];
    EXPECT_EQ(move->to, 9u);
    EXPECT_EQ(move->from_usage, 3u);
    EXPECT_EQ(move->to_usage, 0u);
    // Trial and commit of the one pass; the commit is rolled back too.
    const auto requests = requests_with_reassign(*sim);
    EXPECT_EQ(requests.size(), 2u);
    for (const TConfigRequest& request : requests) {
        EXPECT_TRUE(request.rollback()) << short_text(request);
    }
    EXPECT_EQ(usage_by_node(sim->scenario()), usage_by_node(overpopulated));
}

TEST_F(ClusterBalance, RefusedCommitEndsTheRunWithStatusOne) {
    const auto refusing = start({"--refuse-commits"});
    const ProcessResult result = balance(*refusing, {});
    EXPECT_EQ(result.exit_status, 1);
    // The trial went through, the commit did not: no relocation is reported.
    EXPECT_EQ(result.stdout_text, "Found 24 vdisks from overpopulated pdisks\n");
    EXPECT_EQ(result.stderr_text, "error, add --verbose for more info\n");
    const auto requests = requests_with_reassign(*refusing);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].rollback());
    EXPECT_FALSE(requests[1].rollback());
    EXPECT_EQ(requests[1].command(0).ShortDebugString(), requests[0].command(0).ShortDebugString());
    EXPECT_EQ(usage_by_node(refusing->scenario()), usage_by_node(overpopulated));
}

TEST_F(ClusterBalance, GroupWithTwoSlotsDownHoldsEveryPassBack) {
    nlohmann::json scenario = overpopulated;
    replicate_for(scenario, 1, kReplicationWindow);
    replicate_for(scenario, 2, kReplicationWindow);
    load(scenario);

    const ProcessResult result = balance(*sim, {"--verbose"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto lines = lines_of(result.stdout_text);
    std::size_t waits = 0;
    while (waits + 1 < lines.size() &&
           lines[waits] == "There are groups with more than one non READY vslot, waiting...") {
        EXPECT_EQ(lines[waits + 1], "Number of non READY vdisks -> number of groups: [(-2, 1)]");
        waits += 2;
    }
    EXPECT_GE(waits, 2u) << result.stdout_text;
    // Once both copies are ready, all 24 VDisks are candidates again.
    ASSERT_LT(waits, lines.size());
    EXPECT_EQ(lines[waits], "Found 24 vdisks from overpopulated pdisks");
    expect_balanced_and_whole(sim->scenario());
}

TEST_F(ClusterBalance, ReplicatingSlotHoldsPassesBackOnlyOverTheLimit) {
    nlohmann::json scenario = overpopulated;
    replicate_for(scenario, 1, kReplicationWindow);
    load(scenario);
    const ProcessResult limited = balance(*sim, {"--verbose"}, {"--max-replicating-pdisks", "0"});
    ASSERT_EQ(limited.exit_status, 0) << limited.stderr_text;
    auto lines = lines_of(limited.stdout_text);
    std::size_t waits = 0;
    while (waits + 1 < lines.size() && lines[waits] == "Waiting for 1 pdisks to finish replication...") {
        EXPECT_EQ(lines[waits + 1], "Replicating pdisks: [1:1000]");
        waits += 2;
    }
    EXPECT_GE(waits, 2u) << limited.stdout_text;
    ASSERT_LT(waits, lines.size());
    EXPECT_EQ(lines[waits], "Found 24 vdisks from overpopulated pdisks");

    // Without a limit a single replicating copy only keeps its own group out.
    scenario = overpopulated;
    replicate_for(scenario, 1, kReplicationWindow);
    load(scenario);
    const ProcessResult unlimited = balance(*sim, {"--verbose"});
    ASSERT_EQ(unlimited.exit_status, 0) << unlimited.stderr_text;
    lines = lines_of(unlimited.stdout_text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Skipping vdisks from unhealthy groups: {2147483648}");
    EXPECT_EQ(lines[1], "Found 16 vdisks from overpopulated pdisks");
    expect_balanced_and_whole(sim->scenario());
}

}  // namespace
}  // namespace vantel::testing
