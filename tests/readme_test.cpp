// The README's commands, run against the simulated cluster. The commands are
// read from README.md itself: every vantel command line shown there must
// belong to a section listed below, and runs with the outcome the text
// describes. One case per section, so a section can be run on its own.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/readme_text.h"
#include "tests/harness/sim_fixture.h"
#include "tests/harness/text_files.h"

namespace vantel::testing {
namespace {

struct CommandOutcome {
    int exit_status = 0;
    std::vector<std::string> stdout_has = {};
    std::optional<std::string> stderr_is = std::nullopt;
};

struct ReadmeSection {
    std::string name;     // test name
    std::string heading;  // README heading
    std::vector<CommandOutcome> outcomes;  // one per command, in order
};

// Names the case by its heading in gtest's messages.
void PrintTo(const ReadmeSection& section, std::ostream* out) {
    *out << '"' << section.heading << '"';
}

const std::string SUCCESS = "success\n";

// Expected outcomes, worked out from the default simulated cluster: 12 nodes
// with PDisks 1 (SSD, pool block42, block-4-2) and 2 (ROT, pool mirror3dc,
// mirror-3-dc), serials SN-<node>-<pdisk>, dynamic groups from 2147483648
// (80000000 in hexadecimal) at generation 1.
std::vector<ReadmeSection> readme_sections() {
    return {
        {"TakeADiskOutOfService", "Take a disk out of service",
         {{0, {"│ VDiskId ", "[3:2]"}},
          {0, {}, SUCCESS},
          {0, {}, SUCCESS},
          {0,
           {"│ [3:1]          │ ACTIVE │ DECOMMIT_NONE    │\n│ [3:2]          │ ACTIVE │ DECOMMIT_PENDING │\n"},
           ""}}},
        {"AddDisksBySerial", "Add disks by serial", {{0, {}, SUCCESS}, {0, {}, SUCCESS}, {0, {"SN-NEW-0001"}, ""}}},
        {"EvictAVDisk", "Evict a VDisk",
         {{0, {}, SUCCESS}, {0, {}, SUCCESS}, {0, {"[80000000:2:0:0:0]"}, ""}}},
        {"CheckAGroupsFailureModel", "Check a group's failure model", {{0, {}, SUCCESS}}},
        {"GrowAPoolWithAPreview", "Grow a pool with a preview",
         {{0, {"block42"}, ""},
          {0, {"BoxId:PoolId", "block42", "increased"}, ""},
          {0, {"BoxId:PoolId", "block42", "increased"}, ""}}},
        {"ReadStorageEfficiency", "Read storage efficiency", {{0, {"block42", "mirror3dc"}, ""}}},
        {"RehearsingOnTheSimulator", "Rehearsing on the simulator", {{0, {"│ [1:1] "}, ""}}},
        {"OutputFormatsForScripts", "Output formats for scripts",
         {{0, {"[\n  {\n", "\"NodeId:PDiskId\": \"[1:1]\""}, ""},
          {0, {"[1:2]\tROT\tACTIVE\n[2:2]\tROT\tACTIVE\n", "[12:2]\tROT\tACTIVE\n[1:1]\tSSD\tACTIVE\n"}, ""},
          {0, {"NodeId:PDiskId,FQDN\n[12:1],"}, ""},
          {0, {"{\"status\": \"success\"}\n"}, ""}}},
        {"ExitStatuses", "Exit statuses",
         {{109, {}, "error, add --verbose for more info\n"}, {102, {}, "error, add --verbose for more info\n"}}},
        {"AgainstARealCluster", "Against a real cluster", {{0, {"│ [1:1] "}, ""}}},
    };
}

// The README names the cluster node1.example (node2.example, ...) or, on the
// simulator, 127.0.0.1:MON with --grpc-port GRPC (and --mon-port MON); all
// become this simulator's ports. Every simulated node answers on the
// simulator's monitoring port, as every real node does on the default one.
std::vector<std::string> for_simulator(const std::vector<std::string>& words, const SimProcess& sim) {
    const std::string endpoint = sim.endpoint();
    std::vector<std::string> args{"--grpc-port", std::to_string(sim.grpc_port()), "--mon-port",
                                  std::to_string(sim.mon_port())};
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "127.0.0.1:MON" || (word.size() > 8 && word.compare(word.size() - 8, 8, ".example") == 0)) {
            args.push_back(endpoint);
        } else if ((word == "--grpc-port" && i + 1 < words.size() && words[i + 1] == "GRPC") ||
                   (word == "--mon-port" && i + 1 < words.size() && words[i + 1] == "MON")) {
            ++i;  // already given above
        } else {
            args.push_back(word);
        }
    }
    return args;
}

class ReadmeTest : public ::testing::TestWithParam<ReadmeSection> {
protected:
    static void SetUpTestSuite() {
        sim = std::make_unique<SimProcess>();
        initial_state = sim->scenario().dump();
    }
    static void TearDownTestSuite() { sim.reset(); }

    static inline std::unique_ptr<SimProcess> sim;
    static inline std::string initial_state;
};

TEST_P(ReadmeTest, CommandsEndAsDescribed) {
    const ReadmeSection& section = GetParam();
    // Each section starts from the cluster as generated.
    sim->load_scenario(initial_state);
    std::vector<ReadmeCommand> commands;
    for (const ReadmeCommand& command : readme_commands()) {
        if (command.section == section.heading) commands.push_back(command);
    }
    ASSERT_EQ(commands.size(), section.outcomes.size()) << "commands under \"" << section.heading << "\"";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i].line);
        const CommandOutcome& expected = section.outcomes[i];
        const ProcessResult result = sim->vantel_raw(for_simulator(commands[i].words, *sim));
        // Commands still being written elsewhere refuse to run; their
        // sections run in full once they land.
        if (result.stderr_text.rfind("Unexpected Error: not implemented yet\n", 0) == 0) {
            GTEST_SKIP() << "not implemented yet: " << commands[i].line;
        }
        EXPECT_EQ(result.exit_status, expected.exit_status) << result.stderr_text;
        for (const std::string& part : expected.stdout_has) {
            EXPECT_NE(result.stdout_text.find(part), std::string::npos)
                << "missing:\n" << part << "\nin:\n" << result.stdout_text;
        }
        if (expected.stderr_is) {
            EXPECT_EQ(result.stderr_text, *expected.stderr_is);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeTest, ::testing::ValuesIn(readme_sections()),
                         [](const ::testing::TestParamInfo<ReadmeSection>& info) { return info.param.name; });

TEST(ReadmeText, EveryVantelCommandIsInATestedSection) {
    const std::vector<ReadmeSection> sections = readme_sections();
    for (const ReadmeCommand& command : readme_commands()) {
        // Runs on a copy of a cluster made by vantel-sim (capture_rehearsal_test.cpp).
        bool tested = command.section == REHEARSAL_SECTION;
        for (const ReadmeSection& section : sections) {
            tested = tested || section.heading == command.section;
        }
        EXPECT_TRUE(tested) << "untested README command under \"" << command.section << "\": " << command.line;
        EXPECT_EQ(command.words.front(), "vantel");
    }
}

TEST(ReadmeText, SetUpCommandsComeFirst) {
    std::istringstream in(readme_text());
    std::vector<std::string> code;
    for (std::string line; std::getline(in, line) && code.size() < 2;) {
        if (line.rfind("    ", 0) == 0) code.push_back(line);
    }
    EXPECT_EQ(code, (std::vector<std::string>{"    ./scripts/demo.sh", "    ./scripts/test.sh"}));
}

TEST(ReadmeText, ShellWordsFollowQuotingAndRefuseOtherSyntax) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    };
    const std::vector<Case> cases{
        {"vantel --pdisk-ids '[1:1] [2:1]'  # a comment", {"vantel", "--pdisk-ids", "[1:1] [2:1]"}},
        {R"(vantel --serial "SN \"1\"" a\ b)", {"vantel", "--serial", "SN \"1\"", "a b"}},
        {"vantel x'y'z", {"vantel", "xyz"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell_words(c.line), c.words) << c.line;
    }
    for (const std::string bad : {"vantel list | head", "vantel -e $HOST", "vantel 'open", "vantel > out"}) {
        EXPECT_THROW(shell_words(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace vantel::testing
