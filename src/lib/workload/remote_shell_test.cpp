#include "lib/workload/remote_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantel {
namespace {

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("remote_shell_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path dir_;
};

TEST_F(RunProgramTest, FeedsTheInputByteForByte) {
    std::string content = "Keys {\n  Id: \"0\"\n}\n";
    content += std::string("\0\x01\xff", 3);
    content += std::string(300000, 'k');  // more than a pipe holds at once
    const auto path = dir_ / "out";
    run_program({"dd", "of=" + path.string(), "status=none"}, content);
    EXPECT_EQ(read(path), content);
}

TEST_F(RunProgramTest, WithoutInputTheProgramReadsNothing) {
    const auto path = dir_ / "out";
    run_program({"dd", "of=" + path.string(), "status=none"});
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(read(path), "");
}

TEST_F(RunProgramTest, ExitStatusAndUnreadInputAreNotErrors) {
    EXPECT_NO_THROW(run_program({"false"}));
    // The program ends without reading: the rest of the input is dropped.
    EXPECT_NO_THROW(run_program({"true"}, std::string(1 << 20, 'x')));
}

TEST_F(RunProgramTest, WordsReachTheProgramUnsplitAndUninterpreted) {
    const auto path = dir_ / "args";
    // printf repeats its format for each argument: one line per argument.
    const std::string script = "printf '%s\\n' \"$@\" > " + path.string();
    run_program({"sh", "-c", script, "sh", "KILL; touch " + (dir_ / "hit").string(), "$(id)", "a b"});
    EXPECT_EQ(read(path), "KILL; touch " + (dir_ / "hit").string() + "\n$(id)\na b\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "hit"));
}

TEST_F(RunProgramTest, AMissingProgramIsAnError) {
    EXPECT_THROW(run_program({"vantel-no-such-program"}), std::runtime_error);
}

TEST(SshCommandTest, TheHostIsAlwaysADestination) {
    // A host beginning with "-" must not become an ssh option.
    EXPECT_EQ(ssh_argv("-oProxyCommand=reboot", kill_command("TERM")),
              (std::vector<std::string>{"ssh", "--", "-oProxyCommand=reboot", "sudo", "killall", "-TERM", "sorvan"}));
}

TEST(SshCommandTest, FileContentGoesOnlyToStandardInput) {
    std::vector<std::vector<std::string>> argvs;
    std::vector<std::optional<std::string>> inputs;
    const ProgramRunner record = [&](const std::vector<std::string>& argv, const std::optional<std::string>& input) {
        argvs.push_back(argv);
        inputs.push_back(input);
    };
    write_remote_file(record, "node-1", "/Tivelhorn/sorvan/cfg/pdisk_key.txt", "secret\n");
    restart_remote_process(record, "node-1", "KILL");
    ASSERT_EQ(argvs.size(), 2u);
    EXPECT_EQ(argvs[0], (std::vector<std::string>{"ssh", "--", "node-1", "sudo", "tee",
                                                  "/Tivelhorn/sorvan/cfg/pdisk_key.txt", ">/dev/null"}));
    EXPECT_EQ(inputs[0], "secret\n");
    EXPECT_EQ(inputs[1], std::nullopt);
}

}  // namespace
}  // namespace vantel
