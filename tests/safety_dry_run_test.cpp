// Every command that changes the cluster, run with --dry-run against the
// simulator: the cluster's state afterwards is the state before, the
// controller saw no request that changes anything without Rollback, no page
// that changes state was asked, and no remote command ran.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/access_support.h"
#include "tests/change_support.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kFakeSshPath = VANTEL_SOURCE_DIR "/tests/fake_ssh";

// Commands of a request that only read.
bool only_reads(const TConfigRequest& request) {
    for (const auto& command : request.command()) {
        if (!command.has_querybaseconfig() && !command.has_readstoragepool() && !command.has_readsettings()) {
            return false;
        }
    }
    return true;
}

struct DryRunCase {
    const char* name;
    std::vector<std::string> words;  // after the global options and --dry-run
    int exit_status;
    // A real change made first, so that the dry run has something to act on.
    std::vector<std::string> setup = {};
    // Runs until stopped (under timeout, with the fake ssh first on PATH).
    bool endless = false;
};

class DryRun : public ChangeTest {
protected:
    // A virtual group stays "being created" for the whole test.
    static void SetUpTestSuite() {
        SimOptions options;
        options.args = {"--virtual-group-step-ms", "600000"};
        start(options);
    }

    ProcessResult run_endless(const std::vector<std::string>& words) const {
        std::vector<std::string> argv = {"timeout", "-k", "30", "-s", "TERM", test_seconds(2), vantel_bin(),
                                         "-e", sim->endpoint(), "--grpc-port", std::to_string(sim->grpc_port()),
                                         "--mon-port", std::to_string(sim->mon_port()), "--dry-run"};
        argv.insert(argv.end(), words.begin(), words.end());
        std::map<std::string, std::string> env = kNoProxy;
        env.insert({{"PATH", kFakeSshPath + ":" + std::getenv("PATH")},
                    {"FAKE_SSH_DIR", ssh_dir()},
                    {"FAKE_SSH_MON_PORT", std::to_string(sim->mon_port())},
                    {"HOME", sim->dir()},
                    {"PELK_TOKEN", UNSET_ENV}});
        return run_process(argv, env);
    }

    static std::string ssh_dir() { return sim->dir() + "/ssh"; }
};

// The id of the group added last: a virtual group made by a setup step.
std::string last_group_id(const json& state) {
    std::uint64_t last = 0;
    for (const auto& group : state["base_config"]["Group"]) {
        last = std::max(last, number_or(group, "GroupId"));
    }
    return std::to_string(last);
}

TEST_F(DryRun, ChangesNothingAnywhere) {
    const std::string vdisk = "[80000001:_:0:0:0]";
    const DryRunCase cases[] = {
        {"pdisk set", {"pdisk", "set", "--pdisk-ids", "[2:1]", "--status", "INACTIVE"}, 0},
        {"pdisk set decommit", {"pdisk", "set", "--pdisk-ids", "[2:1]", "--decommit-status", "DECOMMIT_PENDING"}, 0},
        {"pdisk add-by-serial", {"pdisk", "add-by-serial", "--serial", "SN-DRY", "--box", "1"}, 0},
        {"pdisk remove-by-serial",
         {"pdisk", "remove-by-serial", "--serial", "SN-DRY"},
         0,
         {"pdisk", "add-by-serial", "--serial", "SN-DRY", "--box", "1"}},
        {"vdisk evict", {"vdisk", "evict", "--vdisk-ids", vdisk}, 0},
        {"vdisk wipe", {"vdisk", "wipe", "--vdisk-ids", vdisk, "--run"}, 0},
        {"vdisk remove-donor", {"vdisk", "remove-donor", "--vdisk-ids", vdisk}, 0},
        // Refused before anything is sent.
        {"vdisk set-read-only", {"vdisk", "set-read-only", "--vdisk-id", vdisk, "true"}, 1},
        {"group add", {"group", "add", "--pool-name", "block42", "--groups", "1"}, 0},
        {"group decommit", {"group", "decommit", "--group-ids", "2147483649", "--hive-id", "72057594037968897"}, 0},
        {"group virtual create",
         {"group", "virtual", "create", "--name", "vg-dry", "--hive-id", "72057594037968897", "--storage-pool-name",
          "block42", "--log-channel-sp", "block42", "--data-channel-sp", "block42"},
         0},
        {"group virtual cancel",
         {"group", "virtual", "cancel", "--group-id", "{last group}"},
         0,
         {"group", "virtual", "create", "--name", "vg-made", "--hive-id", "72057594037968897", "--storage-pool-name",
          "block42", "--log-channel-sp", "block42", "--data-channel-sp", "block42"}},
        {"pool create virtual", {"pool", "create", "virtual", "--box-id", "1", "--name", "vpool-dry"}, 0},
        {"cluster set", {"cluster", "set", "--enable-self-heal"}, 0},
        {"group state down", {"group", "state", "--group-ids", "2147483648", "2147483649", "--down", "--persist"}, 0},
        {"group state up", {"group", "state", "--group-ids", "2147483648", "--up"}, 0},
        // The group is read as the real run would change it, and is unknown.
        {"group state down, unknown group", {"group", "state", "--group-ids", "2147483648", "12345", "--down"}, 1},
        {"cluster balance", {"cluster", "balance"}, 0},
        {"cluster workload run",
         {"cluster", "workload", "run", "--enable-pdisk-encryption-keys-changes", "--enable-kill-tablets",
          "--enable-kill-blob-depot"},
         124,
         {},
         true},
    };
    for (const DryRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim->load_scenario(initial.dump());
        fs::remove_all(ssh_dir());
        if (!c.setup.empty()) {
            const ProcessResult setup = run(c.setup);
            ASSERT_EQ(setup.exit_status, 0) << setup.stderr_text;
        }
        const json before = state();
        sim->clear_request_log();

        std::vector<std::string> words = c.words;
        for (std::string& word : words) {
            if (word == "{last group}") {
                word = last_group_id(before);
            }
        }
        std::vector<std::string> dry = {"--dry-run"};
        dry.insert(dry.end(), words.begin(), words.end());
        const ProcessResult result = c.endless ? run_endless(words) : run(dry);
        EXPECT_EQ(result.exit_status, c.exit_status) << result.stdout_text << result.stderr_text;

        EXPECT_EQ(state(), before);
        const auto log = sim->request_log();
        EXPECT_FALSE(log.empty());  // the dry run did read the cluster
        for (const json& entry : log) {
            if (entry.contains("request")) {
                const TConfigRequest request = parse_request_text(entry["request"].get<std::string>());
                EXPECT_TRUE(request.rollback() || only_reads(request)) << short_text(request);
            }
            const std::string path = entry.value("path", "");
            EXPECT_NE(request_param(entry, "page"), "SetDown") << entry.dump();
            EXPECT_TRUE(request_param(entry, "RestartTabletID").empty()) << entry.dump();
            EXPECT_NE(path, "sim/restart") << entry.dump();
        }
        EXPECT_FALSE(fs::exists(ssh_dir() + "/calls")) << "a remote command ran";
    }
}

// What the real run would report: each group is read, and the answers
// decide the status.
TEST_F(DryRun, GroupStateReportsAsTheRealRunWould) {
    const ProcessResult unknown = run({"--dry-run", "group", "state", "--group-ids", "12345", "--down"});
    EXPECT_EQ(unknown.exit_status, 1);
    EXPECT_EQ(unknown.stderr_text, "error, GroupId# 12345 Error# Group 12345 not found\n\n");
    const auto pages = page_requests(*sim, "tablets/app");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(request_param(pages[0], "page"), "GetDown");
    EXPECT_EQ(request_param(pages[0], "group"), "12345");

    sim->clear_request_log();
    const ProcessResult known = run({"--dry-run", "group", "state", "--group-ids", "2147483648", "--down"});
    EXPECT_EQ(known.exit_status, 0) << known.stderr_text;
    EXPECT_EQ(known.stderr_text, "success\n");
    const ProcessResult query = run({"group", "state", "--group-ids", "2147483648", "--query"});
    EXPECT_EQ(query.stdout_text, "GroupId# 2147483648 Down# False PersistedDown# False\n");
}

}  // namespace
}  // namespace vantel::testing
