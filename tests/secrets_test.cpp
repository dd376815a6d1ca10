// The access token never shows: every command of the tree runs with --verbose
// and a token against vantel-sim, over gRPC and over HTTP, and neither its
// standard output and error, nor any file it writes, nor the simulator's
// request log and its own files hold the token text. The list of commands
// comes from the program's registry, so a new command is run here as soon as
// it is registered (and fails this test until it has a row of arguments).

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/commands/registry.h"
#include "tests/access_support.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kToken = "tok-7Q2fX9vLm4";

struct CommandPath {
    std::string key;                 // "group-show-blob-info"
    std::vector<std::string> words;  // "group", "show", "blob-info"
};

std::vector<CommandPath> registered_commands() {
    std::vector<CommandPath> commands;
    const auto walk = [&](const auto& self, const std::vector<StructureNode>& nodes,
                          const std::vector<std::string>& prefix) -> void {
        for (const auto& node : nodes) {
            std::vector<std::string> words = prefix;
            words.push_back(node.word);
            if (node.is_group) {
                self(self, node.children, words);
                continue;
            }
            std::string key;
            for (const auto& word : words) {
                key += (key.empty() ? "" : "-") + word;
            }
            commands.push_back({key, words});
        }
    };
    walk(walk, default_structure(), {});
    return commands;
}

// Arguments after the command words; "{dir}" is a fresh directory for the
// files a command writes. Every run is a dry run, so the shared simulator
// keeps its state.
struct CommandArgs {
    const char* key;
    std::vector<std::string> args;
    const char* skip_reason = nullptr;
};

const CommandArgs kCommandArgs[] = {
    {"device-list", {}},
    {"pdisk-add-by-serial", {"--serial", "SN-SECRET", "--box", "1"}},
    {"pdisk-remove-by-serial", {"--serial", "SN-SECRET"}},
    {"pdisk-set", {"--pdisk-ids", "[2:1]", "--status", "INACTIVE"}},
    {"pdisk-list", {}},
    {"vdisk-evict", {"--vdisk-ids", "[80000001:_:0:0:0]"}},
    {"vdisk-list", {}},
    {"vdisk-set-read-only", {"--vdisk-id", "[80000001:_:0:2:0]", "true"}},
    {"vdisk-remove-donor", {"--vdisk-ids", "[80000001:_:0:3:0]"}},
    {"vdisk-wipe", {"--vdisk-ids", "[80000001:_:0:1:0]", "--run"}},
    {"group-add", {"--pool-name", "block-4-2", "--groups", "1"}},
    {"group-check", {"--failure-model"}},
    {"group-decommit", {"--group-ids", "2147483649", "--hive-id", "72057594037968897"}},
    {"group-show-blob-info", {"--group-id", "2147483649", "--blob-id", "[72075186224037888:1:1:0:1:100:0]"}},
    {"group-show-storage-efficiency", {}},
    {"group-show-usage-by-tablets", {"--cache-file", "{dir}/usage-cache.json"}},
    {"group-state", {"--group-ids", "2147483649", "--query"}},
    {"group-take-snapshot", {"--group-ids", "2147483649", "--output", "{dir}/snapshot.bin"}},
    {"group-list", {}},
    {"group-virtual-create", {"--name", "virtual-secret", "--hive-id", "72057594037968897", "--storage-pool-name",
                              "block-4-2"}},
    {"group-virtual-cancel", {"--group-id", "2147483649"}},
    {"pool-list", {}},
    {"pool-create-virtual", {"--box-id", "1", "--name", "virtual-pool-secret"}},
    {"box-list", {}},
    {"node-list", {}},
    // A dry run of the whole balance proposes the same move pass after pass and
    // never ends; asking only for overpopulated disks ends after one pass here.
    {"cluster-balance", {"--only-from-overpopulated-pdisks"}},
    {"cluster-get", {}},
    {"cluster-set", {"--enable-self-heal"}},
    {"cluster-workload-run", {}, "runs until interrupted; the harness cannot interrupt a run"},
    {"cluster-list", {}},
};

const CommandArgs* args_of(const std::string& key) {
    for (const auto& entry : kCommandArgs) {
        if (key == entry.key) {
            return &entry;
        }
    }
    return nullptr;
}

// Regular files under dir whose contents hold the token.
std::vector<std::string> files_with_token(const std::filesystem::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && read_file(entry.path()).find(kToken) != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

class SecretsTest : public ::testing::TestWithParam<CommandPath> {
protected:
    static void SetUpTestSuite() { sim = start_sim({"--token", kToken}); }
    static void TearDownTestSuite() { sim.reset(); }

    static inline std::unique_ptr<SimProcess> sim;
};

TEST_P(SecretsTest, TokenNeverShows) {
    const CommandPath& command = GetParam();
    const CommandArgs* row = args_of(command.key);
    ASSERT_NE(row, nullptr) << "no arguments for command " << command.key << ": add a row to kCommandArgs";
    if (row->skip_reason != nullptr) {
        GTEST_SKIP() << row->skip_reason;
    }

    for (const bool http : {false, true}) {
        SCOPED_TRACE(http ? "over HTTP" : "over gRPC");
        const std::filesystem::path out_dir =
            std::filesystem::path(sim->dir()) / (command.key + (http ? "-http" : "-grpc"));
        std::filesystem::create_directories(out_dir);
        std::vector<std::string> args = {"--verbose", "--dry-run", "--mon-port", std::to_string(sim->mon_port())};
        if (http) {
            args.push_back("--http");
        }
        args.insert(args.end(), command.words.begin(), command.words.end());
        for (std::string arg : row->args) {
            if (const auto at = arg.find("{dir}"); at != std::string::npos) {
                arg.replace(at, 5, out_dir.string());
            }
            args.push_back(arg);
        }
        std::map<std::string, std::string> env = kNoProxy;
        env["PELK_TOKEN"] = kToken;
        sim->clear_request_log();
        const ProcessResult result = sim->vantel(args, env);

        EXPECT_LT(result.exit_status, 128) << result.stderr_text;  // no crash
        EXPECT_THAT(result.stdout_text, Not(HasSubstr(kToken)));
        EXPECT_THAT(result.stderr_text, Not(HasSubstr(kToken)));
        // What the command wrote, the request log and the simulator's own files.
        EXPECT_THAT(files_with_token(sim->dir()), ::testing::IsEmpty());
        // The token did travel: every request reached the cluster with it.
        for (const auto& entry : sim->request_log()) {
            EXPECT_EQ(entry.value("token", ""), "ok") << entry.dump();
        }
    }
}

void PrintTo(const CommandPath& command, std::ostream* os) { *os << command.key; }

std::string key_name(const ::testing::TestParamInfo<CommandPath>& info) {
    std::string name = info.param.key;
    for (char& c : name) {
        if (c == '-') {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Registry, SecretsTest, ::testing::ValuesIn(registered_commands()), key_name);

}  // namespace
}  // namespace vantel::testing
