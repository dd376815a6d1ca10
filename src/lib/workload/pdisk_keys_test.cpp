/*
 * Checks the key rotation at two levels. Plain tests feed listings to parse_key_state and follow
 * the versions through adding, printing and trimming. The KeyRotationTest cases run whole actions
 * through perform against a fake ssh program, which maps node-7 to a folder under the system's
 * temporary directory, while RemoteShell and run_program are the real ones. After an action they
 * compare the files on the host, the remote commands the fake recorded, and the keys still held in
 * keys_.
 */
#include "lib/workload/pdisk_keys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/commands/errors.h"
#include "lib/workload/operations.h"

namespace vantel {
namespace {

namespace fs = std::filesystem;

// Spelled out instead of taken from make_pdisk_key_config, so that a change of the file format
// fails the tests.
const std::string kPlaceholderEntry =
    "Keys {\n"
    "  ContainerPath: \"\"\n"
    "  Pin: \"\"\n"
    "  Id: \"0\"\n"
    "  Version: 0\n"
    "}\n";

// An entry as add_pdisk_key makes it: empty pin, path and id both derived from the version.
// Version 5 gives pdisk_key_5.txt and "Key5".
std::string key_entry(int v) {
    const std::string n = std::to_string(v);
    return "Keys {\n"
           "  ContainerPath: \"/Tivelhorn/sorvan/cfg/pdisk_key_" + n + ".txt\"\n"
           "  Pin: \"\"\n"
           "  Id: \"Key" + n + "\"\n"
           "  Version: " + n + "\n"
           "}\n";
}

std::string key_path(int v) { return "/Tivelhorn/sorvan/cfg/pdisk_key_" + std::to_string(v) + ".txt"; }

// std::function copies its target, so the counter sits behind a shared pointer: copies go on
// counting together instead of starting over.
KeyMaterialSource counting_material() {
    auto n = std::make_shared<int>(0);
    return [n] { return "material-" + std::to_string(++*n); };
}

std::vector<std::uint64_t> versions_of(const NodeKeys& node) {
    std::vector<std::uint64_t> versions;
    for (const PDiskKey& key : node.keys) versions.push_back(key.Version);
    return versions;
}

TEST(PDiskKeysTest, KeyStateIsReadFromTheHostsListingAndConfiguration) {
    // A case holds a listing, then the versions expected in list order, the version counter and
    // the versions to skip. Without a configuration the placeholder with version 0 stays; a
    // configuration with an empty list replaces it with no keys. The counter is 1 either way.
    const struct {
        const char* what;
        std::string listing;
        std::vector<std::uint64_t> versions;
        std::uint64_t counter;
        std::set<std::uint64_t> taken;
    } cases[] = {
        {"no key folder", "", {0}, 1, {}},
        {"no configuration", "pdisk_key_2.txt\nother.txt\n", {0}, 1, {2}},
        {"an empty key list", "pdisk_key.txt\n----\n\n", {}, 1, {}},
        {"the placeholder only", "pdisk_key.txt\n----\n" + kPlaceholderEntry + "\n", {0}, 1, {}},
        {"keys of an earlier run",
         "pdisk_key.txt\npdisk_key_2.txt\npdisk_key_3.txt\npdisk_key_5.txt\npdisk_key_x.txt\n----\n" + key_entry(2) +
             key_entry(3) + "\n",
         {2, 3},
         3,
         {5}},
        {"out of order", "----\n" + key_entry(9) + key_entry(4) + "\n", {9, 4}, 9, {}},
    };
    // In the case of an earlier run, files 2 and 3 are named by the configuration, so 5 alone is
    // left as taken; pdisk_key.txt and pdisk_key_x.txt hold no version number and are passed over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const NodeKeys node = parse_key_state(c.listing);
        EXPECT_TRUE(node.read_from_host);
        EXPECT_EQ(versions_of(node), c.versions);
        EXPECT_EQ(node.version, c.counter);
        EXPECT_EQ(node.taken_versions, c.taken);
        for (const PDiskKey& key : node.keys) {
            EXPECT_TRUE(key.on_host);
            EXPECT_EQ(key.material, "");
        }
    }
    // A configuration that is not one (a half-written file of an older tool)
    // stops every change to the node.
    EXPECT_THROW(parse_key_state("----\nKeys {\n  ContainerPath: \"/Tiv"), GeneralError);
    // An empty file is refused, while a lone line feed, as in the empty key list case above, is
    // accepted.
    EXPECT_THROW(parse_key_state("pdisk_key.txt\n----\n"), GeneralError);
}

TEST(PDiskKeysTest, NewKeysSkipVersionsWhoseFilesAreOnTheHost) {
    // The counter starts at 3. Versions 4 and 5 are taken, so the first new key is 6; 7 is taken,
    // so the second is 8; the third is 9.
    NodeKeys node = parse_key_state("pdisk_key_4.txt\npdisk_key_5.txt\npdisk_key_7.txt\n----\n" + key_entry(3) + "\n");
    const KeyMaterialSource material = counting_material();
    add_pdisk_key(node, material);
    add_pdisk_key(node, material);
    add_pdisk_key(node, material);
    EXPECT_EQ(versions_of(node), (std::vector<std::uint64_t>{3, 6, 8, 9}));
    EXPECT_EQ(node.version, 9u);
    EXPECT_EQ(make_pdisk_key_config(node), key_entry(3) + key_entry(6) + key_entry(8) + key_entry(9) + "\n");
    remove_old_pdisk_keys(node);
    EXPECT_EQ(versions_of(node), (std::vector<std::uint64_t>{9}));
}

TEST(PDiskKeysTest, KeyMaterialIsRandomAndNotDerivedFromTheVersion) {
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        const std::string material = random_key_material();
        EXPECT_EQ(material.size(), 64u);
        EXPECT_EQ(material.find_first_not_of("0123456789abcdef"), std::string::npos) << material;
        seen.insert(material);
    }
    EXPECT_EQ(seen.size(), 16u);

    // Both nodes start from the default state, with the placeholder at index 0 and the new key,
    // version 2, at index 1. Equal versions must not mean equal material.
    NodeKeys first, second;
    add_pdisk_key(first);
    add_pdisk_key(second);
    EXPECT_EQ(first.keys[1].Version, second.keys[1].Version);
    EXPECT_NE(first.keys[1].material, second.keys[1].material);
}

// Restarts of one node through the project's fake remote shell, which
// keeps the host's files in a folder and runs the remote commands on them.
class KeyRotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pdisk_keys_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        ::setenv("FAKE_SSH_DIR", dir_.c_str(), 1);
        // The fake's switches must not leak in from the caller's environment and change a result.
        for (const char* name : {"FAKE_SSH_MON_PORT", "FAKE_SSH_FAIL_TEE", "FAKE_SSH_FAIL_KILL",
                                 "FAKE_SSH_INTERRUPT_AT"}) {
            ::unsetenv(name);
        }
        node_fqdn_.insert(7, "node-7");
        // A fresh state with read_from_host false, so the first action of a test reads the host.
        keys_[7] = NodeKeys{};
        switches_.enable_pdisk_key_changes = true;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The leading slash is cut off because joining an absolute path with / would drop dir_ and
    // name a real file of this machine.
    fs::path host_path(const std::string& path) const { return dir_ / "hosts" / "node-7" / path.substr(1); }

    std::optional<std::string> host_file(const std::string& path) const {
        if (!fs::exists(host_path(path))) return std::nullopt;
        std::ifstream in(host_path(path), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void put_host_file(const std::string& path, const std::string& content) const {
        fs::create_directories(host_path(path).parent_path());
        std::ofstream(host_path(path), std::ios::binary) << content;
    }

    // The files of the host's key folder: name -> content.
    std::map<std::string, std::string> key_folder() const {
        std::map<std::string, std::string> files;
        const fs::path folder = host_path(kPDiskKeyFolder);
        if (!fs::exists(folder)) return files;
        for (const auto& entry : fs::directory_iterator(folder)) {
            files[entry.path().filename()] = *host_file(std::string(kPDiskKeyFolder) + "/" +
                                                        entry.path().filename().string());
        }
        return files;
    }

    unsigned mode_of(const std::string& path) const {
        struct stat st {};
        ::stat(host_path(path).c_str(), &st);
        return st.st_mode & 07777;
    }

    // Runs the candidate; the error text, or "" when it succeeded.
    std::string perform_on_node(Operation operation) {
        Candidate candidate;
        candidate.operation = operation;
        candidate.node_id = 7;
        const NSorvanBlobStorage::TBaseConfig base;
        const WorkingMap working;
        const GroupGate gate(base, working);
        const ParsedArgs args;
        const std::string signal = "KILL";
        const JsonInfoMap tablets;
        std::mt19937_64 random(1);
        // keys_ and shell_ belong to the fixture, so the key state carries over from one action to
        // the next; the gate and the tablets are empty and made anew.
        RoundContext round{args, switches_, signal, gate, tablets, node_fqdn_, keys_, shell_, random};
        try {
            perform(candidate, round);
            return "";
        } catch (const GeneralError& error) {
            return error.what();
        }
    }

    // The remote commands run so far, as the words after the host.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (int i = 0; fs::exists(dir_ / "calls" / (call_name(i) + ".argv")); ++i) {
            std::ifstream in(dir_ / "calls" / (call_name(i) + ".argv"));
            std::string line, words;
            int n = 0;
            while (std::getline(in, line)) {
                // The first six lines are ssh's own arguments from ssh_argv: two -o options with
                // their values, "--" and the host. A change there has to be followed here.
                if (++n > 6) words += (words.empty() ? "" : " ") + line;
            }
            out.push_back(words);
        }
        return out;
    }
    static std::string call_name(int i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", i);
        return name;
    }
    std::size_t kills() const {
        std::size_t n = 0;
        // Counts attempts: a kill that the fake makes fail is recorded too.
        for (const std::string& words : calls()) n += words.starts_with("sudo killall");
        return n;
    }
    std::vector<std::string> tee_log() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "tee.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path dir_;
    WorkloadSwitches switches_;
    OrderedMap<std::uint32_t, std::string> node_fqdn_;
    std::map<std::uint32_t, NodeKeys> keys_;
    // The real run_program starts the fake in place of ssh, so pipes, exit codes and quoting are
    // tested as well. The null stop pointer makes RemoteShell skip its stop check.
    const RemoteShell shell_{[](const ProgramCall& call) {
                                 ProgramCall fake = call;
                                 fake.argv[0] = VANTEL_SOURCE_DIR "/tests/fake_ssh/ssh";
                                 return run_program(fake);
                             },
                             nullptr};
};

TEST_F(KeyRotationTest, ANewHostGetsThePlaceholderAndThenAnEmptyList) {
    EXPECT_EQ(perform_on_node(Operation::restart), "");
    // The placeholder is written first and trimmed afterwards, since its version 0 is not the
    // counter's 1.
    EXPECT_EQ(host_file(kPDiskKeyConfigPath), kPlaceholderEntry + "\n");
    EXPECT_EQ(mode_of(kPDiskKeyConfigPath), 0600u);
    EXPECT_TRUE(keys_[7].keys.empty());
    EXPECT_EQ(perform_on_node(Operation::restart), "");
    EXPECT_EQ(host_file(kPDiskKeyConfigPath), "\n");
    EXPECT_EQ(kills(), 2u);
    // The host was read once, before the first change.
    const auto words = calls();
    // The first restart reads, writes and kills; the second writes and kills.
    ASSERT_EQ(words.size(), 5u);
    EXPECT_TRUE(words[0].starts_with("sudo sh -c 'set -e; cd /Tivelhorn/sorvan/cfg")) << words[0];
    // Only temporary files were ever opened by tee: nothing was written in place.
    EXPECT_EQ(tee_log(), (std::vector<std::string>{"new node-7:/Tivelhorn/sorvan/cfg/.pdisk_key.txt.tmp",
                                                   "new node-7:/Tivelhorn/sorvan/cfg/.pdisk_key.txt.tmp"}));
    EXPECT_EQ(key_folder().size(), 1u);
}

// What an interrupted run left on the host: a configuration with keys 2 and
// 3, their files, and the file of key 4 that no configuration names yet.
TEST_F(KeyRotationTest, KeysContinueAfterTheHostsAndNoKeyFileIsWrittenTwice) {
    put_host_file(kPDiskKeyConfigPath, key_entry(2) + key_entry(3) + "\n");
    put_host_file(key_path(2), "old-2\n");
    put_host_file(key_path(3), "old-3\n");
    put_host_file(key_path(4), "orphan-4\n");

    // The counter stands at 3 and file 4 exists, so the new key is 5. It is in memory only until
    // the restart writes it.
    EXPECT_EQ(perform_on_node(Operation::add_pdisk_key), "");
    EXPECT_EQ(perform_on_node(Operation::restart), "");
    EXPECT_EQ(host_file(kPDiskKeyConfigPath), key_entry(2) + key_entry(3) + key_entry(5) + "\n");
    EXPECT_EQ(host_file(key_path(2)), "old-2\n");
    EXPECT_EQ(host_file(key_path(3)), "old-3\n");
    EXPECT_EQ(host_file(key_path(4)), "orphan-4\n");
    const std::string material = *host_file(key_path(5));
    // 64 hex digits and the line feed that update_pdisk_key_config adds.
    EXPECT_EQ(material.size(), 65u);
    EXPECT_EQ(mode_of(key_path(5)), 0600u);
    // The file on the host still names 2, 3 and 5; trimming touches just the list in memory and
    // shows in the next file written.
    EXPECT_EQ(versions_of(keys_[7]), (std::vector<std::uint64_t>{5}));

    // The next rotation writes only the new key's file.
    EXPECT_EQ(perform_on_node(Operation::add_pdisk_key), "");
    EXPECT_EQ(perform_on_node(Operation::restart), "");
    EXPECT_EQ(host_file(kPDiskKeyConfigPath), key_entry(5) + key_entry(6) + "\n");
    EXPECT_EQ(host_file(key_path(5)), material);
    for (const std::string& line : tee_log()) {
        EXPECT_TRUE(line.starts_with("new node-7:/Tivelhorn/sorvan/cfg/.")) << line;
    }
    // Key material only ever travelled on standard input.
    for (const std::string& words : calls()) {
        // The first 64 characters leave out the line feed, which would keep the search from
        // matching.
        EXPECT_EQ(words.find(material.substr(0, 64)), std::string::npos) << words;
    }
}

TEST_F(KeyRotationTest, AFailedStepCancelsTheRestartAndKeepsTheKeys) {
    const std::string config = key_entry(2) + "\n";
    struct Case {
        const char* what;
        const char* variable;
        const char* pattern;
        std::string error;
        std::size_t kills;
        std::string config_after;  // the host's configuration after the failed action
    };
    // The steps run in the order key file, configuration, kill, and each case breaks one of them.
    // A failure before the kill leaves the old configuration and no kill on record; a failed kill
    // comes after the configuration was replaced, so the file names key 3 already.
    const Case cases[] = {
        {"a key file", "FAKE_SSH_FAIL_TEE", "*/.pdisk_key_3.txt.tmp",
         "Failed to write /Tivelhorn/sorvan/cfg/pdisk_key_3.txt on node-7: the remote command exited with status 1", 0,
         config},
        {"the configuration", "FAKE_SSH_FAIL_TEE", "*/.pdisk_key.txt.tmp",
         "Failed to write /Tivelhorn/sorvan/cfg/pdisk_key.txt on node-7: the remote command exited with status 1", 0,
         config},
        {"the kill", "FAKE_SSH_FAIL_KILL", "node-7",
         "Failed to restart the node on node-7: the remote command exited with status 1", 1,
         key_entry(2) + key_entry(3) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        keys_[7] = NodeKeys{};
        put_host_file(kPDiskKeyConfigPath, config);
        put_host_file(key_path(2), "old-2\n");
        EXPECT_EQ(perform_on_node(Operation::add_pdisk_key), "");
        const NodeKeys before = keys_[7];

        ::setenv(c.variable, c.pattern, 1);
        EXPECT_EQ(perform_on_node(Operation::restart), c.error);
        ::unsetenv(c.variable);
        EXPECT_EQ(kills(), c.kills);
        EXPECT_EQ(host_file(kPDiskKeyConfigPath), c.config_after);
        EXPECT_EQ(host_file(key_path(2)), "old-2\n");
        // Trimming has to wait for a successful kill: the second try must still write key 2 into
        // the configuration.
        EXPECT_EQ(versions_of(keys_[7]), versions_of(before));
        // No temporary file stays behind; a half-written key file never
        // reaches its name.
        for (const auto& [name, content] : key_folder()) {
            EXPECT_FALSE(name.starts_with(".")) << name;
        }

        // Once the host takes writes again, the same keys are written.
        EXPECT_EQ(perform_on_node(Operation::restart), "");
        // In the first case key 3 is sent again; in the other two its on_host flag is set, so just
        // the configuration is written before the kill.
        EXPECT_EQ(host_file(kPDiskKeyConfigPath), key_entry(2) + key_entry(3) + "\n");
        EXPECT_EQ(host_file(key_path(2)), "old-2\n");
        EXPECT_EQ(host_file(key_path(3))->size(), 65u);
        EXPECT_EQ(versions_of(keys_[7]), (std::vector<std::uint64_t>{3}));
    }
}

TEST_F(KeyRotationTest, AKeyFileThatAppearedMeanwhileIsNeverReplaced) {
    EXPECT_EQ(perform_on_node(Operation::add_pdisk_key), "");
    // The add read the host while it had no files, so it chose version 2 without knowing of this
    // one. The hard link then fails, and cmp finds content other than the new key's, which gives
    // status 1.
    put_host_file(key_path(2), "someone else's\n");
    EXPECT_EQ(perform_on_node(Operation::restart),
              "Failed to write /Tivelhorn/sorvan/cfg/pdisk_key_2.txt on node-7: the remote command exited with status 1");
    EXPECT_EQ(host_file(key_path(2)), "someone else's\n");
    EXPECT_EQ(host_file(kPDiskKeyConfigPath), std::nullopt);
    EXPECT_EQ(kills(), 0u);
}

TEST_F(KeyRotationTest, AConfigurationThatCannotBeReadStopsEveryChange) {
    put_host_file(kPDiskKeyConfigPath, "Keys {\n  ContainerPath: \"/Tiv");
    // The text breaks off after 22 characters of its second line, hence position 2:23.
    const std::string error =
        "Failed to parse the key configuration /Tivelhorn/sorvan/cfg/pdisk_key.txt (2:23: Unexpected end of string.)";
    // The parse error is thrown before the result is assigned to the node, so read_from_host stays
    // false and the second action reads the host again.
    EXPECT_EQ(perform_on_node(Operation::restart), error);
    EXPECT_EQ(perform_on_node(Operation::add_pdisk_key), error);
    EXPECT_EQ(calls().size(), 2u);  // two reads, nothing else
    EXPECT_EQ(host_file(kPDiskKeyConfigPath), "Keys {\n  ContainerPath: \"/Tiv");
}

}  // namespace
}  // namespace vantel
