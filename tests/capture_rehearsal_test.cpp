// The README's rehearsal, run as written: capture a cluster, serve the copy,
// balance the copy for real until the balance stops, grow a pool on it. The
// cluster is generated and then crowded the way a cluster gets crowded:
// groups added while four of its twelve PDisks were out of service, so that
// eight PDisks hold three slots each and four hold none.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/capture_support.h"
#include "tests/change_support.h"
#include "tests/harness/readme_text.h"
#include "tests/harness/text_files.h"

namespace vantel::testing {
namespace {

constexpr std::uint64_t kFirstDynamicGroup = 2147483648;

// Dynamic slots per node; every node has one PDisk.
std::map<std::uint64_t, std::uint64_t> slots_by_node(const nlohmann::json& state) {
    std::map<std::uint64_t, std::uint64_t> usage;
    for (const auto& pdisk : state["base_config"]["PDisk"]) usage[number_or(pdisk, "NodeId")] += 0;
    for (const auto& vslot : state["base_config"]["VSlot"])
        if (number_or(vslot, "GroupId") >= kFirstDynamicGroup) ++usage[number_or(vslot["VSlotId"], "NodeId")];
    return usage;
}

std::map<std::uint64_t, std::uint64_t> crowded_usage() {
    std::map<std::uint64_t, std::uint64_t> usage;
    for (std::uint64_t node = 1; node <= 12; ++node) usage[node] = node <= 8 ? 3 : 0;
    return usage;
}

std::unique_ptr<SimProcess> crowded_cluster() {
    SimOptions options;
    options.args = {"--nodes", "12", "--dcs", "1", "--racks-per-dc", "12", "--pdisks-per-node", "1",
                    "--pdisk-types", "SSD", "--slots-per-pdisk", "3", "--pool", "block42:block-4-2:0:SSD",
                    "--static-groups", "0"};
    auto sim = std::make_unique<SimProcess>(options);
    const std::string last_four = "[9:1] [10:1] [11:1] [12:1]";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"pdisk", "set", "--pdisk-ids", last_four, "--status", "INACTIVE"},
             {"group", "add", "--pool-name", "block42", "--groups", "3"},
             {"pdisk", "set", "--pdisk-ids", last_four, "--status", "ACTIVE"}}) {
        const ProcessResult result = sim->vantel(args);
        if (result.exit_status != 0) throw std::runtime_error("setting up the cluster: " + result.stderr_text);
    }
    return sim;
}

std::vector<ReadmeCommand> section_commands(const std::string& program) {
    std::vector<ReadmeCommand> out;
    for (const auto& command : readme_commands(program))
        if (command.section == REHEARSAL_SECTION) out.push_back(command);
    return out;
}

// The README names the cluster node1.example and the copy's file copy.json.
std::vector<std::string> capture_words(const ReadmeCommand& command, const SimProcess& source, const std::string& dir) {
    std::vector<std::string> argv{vantel_sim_bin()};
    for (std::size_t i = 1; i < command.words.size(); ++i) {
        const std::string& word = command.words[i];
        argv.push_back(word == "node1.example" ? source.endpoint() : word == "copy.json" ? dir + "/copy.json" : word);
    }
    argv.insert(argv.end(), {"--grpc-port", std::to_string(source.grpc_port()), "--mon-port",
                             std::to_string(source.mon_port())});
    return argv;
}

// "vantel-sim --scenario copy.json --grpc-port 0 --mon-port 0 ..." as a
// SimProcess, which picks the free ports itself.
SimOptions serve_options(const ReadmeCommand& command, const std::string& dir) {
    SimOptions options;
    for (std::size_t i = 1; i < command.words.size(); ++i) {
        const std::string& word = command.words[i];
        if (word == "--scenario" && i + 1 < command.words.size()) {
            options.scenario_file = dir + "/" + command.words[++i];
        } else if ((word == "--grpc-port" || word == "--mon-port") && i + 1 < command.words.size()) {
            ++i;
        } else {
            options.args.push_back(word);
        }
    }
    return options;
}

std::vector<std::string> against_copy(const ReadmeCommand& command, const SimProcess& copy) {
    std::vector<std::string> argv;
    for (std::size_t i = 1; i < command.words.size(); ++i) {
        const std::string& word = command.words[i];
        if (word == "127.0.0.1:MON") argv.push_back(copy.endpoint());
        else if (word == "GRPC") argv.push_back(std::to_string(copy.grpc_port()));
        else if (word == "MON") argv.push_back(std::to_string(copy.mon_port()));
        else argv.push_back(word);
    }
    return argv;
}

TEST(Rehearsal, TheReadmeRecipeBalancesTheCopyAndLeavesTheClusterAlone) {
    const auto source = crowded_cluster();
    ASSERT_EQ(slots_by_node(source->scenario()), crowded_usage());

    const auto sim_commands = section_commands("vantel-sim");
    ASSERT_EQ(sim_commands.size(), 2u) << "capture, then serve the copy";
    ASSERT_EQ(sim_commands[0].words.at(1), "capture");
    const ProcessResult captured =
        run_process(capture_words(sim_commands[0], *source, source->dir()), {{"HOME", source->dir()}, {"PELK_TOKEN", UNSET_ENV}});
    ASSERT_EQ(captured.exit_status, 0) << captured.stderr_text;
    SimProcess copy(serve_options(sim_commands[1], source->dir()));
    EXPECT_NE(read_file(copy.dir() + "/sim.stderr").find("node 12: 127.0.1.12\n"), std::string::npos)
        << "--verbose prints the node map";

    struct Outcome {
        std::string command;     // the words it starts with, after the endpoint options
        std::string stdout_has;
    };
    const std::vector<Outcome> outcomes = {
        {"pdisk list", "│ [12:1] "},
        {"cluster balance", "Relocated vdisk from pdisk ["},
        {"pdisk list", "│ [12:1] "},
        {"pool list", "block42"},
        {"group add", "increased"},
    };
    const auto commands = section_commands("vantel");
    ASSERT_EQ(commands.size(), outcomes.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].line);
        EXPECT_NE(commands[i].line.find(" " + outcomes[i].command), std::string::npos);
        const ProcessResult result =
            copy.vantel_raw(against_copy(commands[i], copy));
        ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
        EXPECT_NE(result.stdout_text.find(outcomes[i].stdout_has), std::string::npos) << result.stdout_text;
        if (outcomes[i].command != "cluster balance") continue;

        // The balance stopped by itself once every PDisk held two slots, each
        // group still on eight different PDisks.
        EXPECT_EQ(result.stderr_text, "success\n");
        const nlohmann::json state = copy.scenario();
        for (const auto& [node, used] : slots_by_node(state)) EXPECT_EQ(used, 2u) << "node " << node;
        for (std::uint64_t group = kFirstDynamicGroup; group < kFirstDynamicGroup + 3; ++group) {
            std::set<std::uint64_t> nodes;
            for (const auto& vslot : vslots_of_group(state, group)) nodes.insert(number_or(vslot["VSlotId"], "NodeId"));
            EXPECT_EQ(nodes.size(), 8u) << "group " << group;
        }
    }
    // Nothing of the rehearsal reached the cluster it was copied from.
    const nlohmann::json after = source->scenario();
    EXPECT_EQ(slots_by_node(after), crowded_usage());
    EXPECT_EQ(after["base_config"]["Group"].size(), 3u);
}

}  // namespace
}  // namespace vantel::testing
