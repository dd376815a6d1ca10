/*
 * Checks remote command execution at three levels. The RunProgramTest cases start real local
 * programs such as dd, sh and sleep and look at the exit status, the captured output and the files
 * left in a scratch directory. The SshCommandTest cases only build argument vectors and start
 * nothing. The RemoteShellTest cases put a ScriptedRunner in place of run_program, which records
 * each call and hands back a prepared result, so no ssh is needed.
 */
#include "lib/workload/remote_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/commands/errors.h"
#include "lib/common/stop_signals.h"

namespace vantel {
namespace {

using namespace std::chrono_literals;

class RunProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Tests within one process
        // share the path, so TearDown has to empty it between them.
        dir_ = std::filesystem::temp_directory_path() / ("remote_shell_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Binary mode keeps the bytes exact. A missing file also reads as "", so a test that expects
    // an empty file has to check that it exists as well.
    std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static ProgramCall call(std::vector<std::string> argv, std::optional<std::string> input = std::nullopt) {
        ProgramCall c;
        c.argv = std::move(argv);
        c.input = std::move(input);
        return c;
    }

    std::filesystem::path dir_;
};

TEST_F(RunProgramTest, FeedsTheInputByteForByte) {
    std::string content = "Keys {\n  Id: \"0\"\n}\n";
    // The length is given because the literal starts with a NUL byte; without it the string would
    // end up empty.
    content += std::string("\0\x01\xff", 3);
    content += std::string(300000, 'k');  // more than a pipe holds at once
    const auto path = dir_ / "out";
    EXPECT_EQ(run_program(call({"dd", "of=" + path.string(), "status=none"}, content)).exit_status, 0);
    EXPECT_EQ(read(path), content);
}

TEST_F(RunProgramTest, WithoutInputTheProgramReadsNothing) {
    const auto path = dir_ / "out";
    // With no input dd meets end of file at once and still creates its output file, which is why
    // existence and emptiness are checked separately.
    run_program(call({"dd", "of=" + path.string(), "status=none"}));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(read(path), "");
}

TEST_F(RunProgramTest, TheExitStatusIsReportedAndUnreadInputIsNoError) {
    // "$$" is the shell's own process id, so that case ends by a signal and not by an exit:
    // SIGTERM is 15 on Linux, giving 128 + 15 = 143.
    const struct {
        std::vector<std::string> argv;
        std::optional<std::string> input;
        int status;
    } cases[] = {
        {{"true"}, std::nullopt, 0},
        {{"false"}, std::nullopt, 1},
        {{"sh", "-c", "exit 42"}, std::nullopt, 42},
        {{"sh", "-c", "kill -TERM $$"}, std::nullopt, 128 + SIGTERM},
        // The program ends without reading: the rest of the input is dropped.
        {{"true"}, std::string(1 << 20, 'x'), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const ProgramResult result = run_program(call(c.argv, c.input));
        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_FALSE(result.timed_out);
    }
}

TEST_F(RunProgramTest, OutputIsCapturedOnlyWhenAskedFor) {
    // The output exceeds the 64 KiB a Linux pipe holds by default, so a runner that waited for the
    // exit before reading would stall here.
    ProgramCall printing = call({"sh", "-c", "cat; echo done"}, std::string(100000, 'o'));
    printing.capture_output = true;
    EXPECT_EQ(run_program(printing).output, std::string(100000, 'o') + "done\n");
    ::testing::internal::CaptureStdout();
    // Now the program prints to the test's own standard output. The gtest capture around the call
    // keeps those 100005 bytes out of the test log.
    printing.capture_output = false;
    EXPECT_EQ(run_program(printing).output, "");
    ::testing::internal::GetCapturedStdout();
}

TEST_F(RunProgramTest, AProgramThatRunsPastItsLimitIsEnded) {
    ProgramCall hanging = call({"sleep", "30"});
    hanging.limit = 100ms;
    const ProgramResult result = run_program(hanging);
    EXPECT_TRUE(result.timed_out);
    // SIGKILL is 9, so the status is 137. A program killed by someone else would report the same,
    // and only timed_out tells the two apart.
    EXPECT_EQ(result.exit_status, 128 + SIGKILL);
}

TEST_F(RunProgramTest, WordsReachTheProgramUnsplitAndUninterpreted) {
    const auto path = dir_ / "args";
    // printf repeats its format for each argument: one line per argument.
    const std::string script = "printf '%s\\n' \"$@\" > " + path.string();
    // The "sh" after the script becomes $0, and the three words after it become "$@". Had a shell
    // evaluated the first word, touch would have created the file "hit".
    run_program(call({"sh", "-c", script, "sh", "KILL; touch " + (dir_ / "hit").string(), "$(id)", "a b"}));
    EXPECT_EQ(read(path), "KILL; touch " + (dir_ / "hit").string() + "\n$(id)\na b\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "hit"));
}

TEST_F(RunProgramTest, AMissingProgramIsAnError) {
    EXPECT_THROW(run_program(call({"vantel-no-such-program"})), std::runtime_error);
}

TEST(SshCommandTest, NeverWaitsOnAPersonAndTheHostIsAlwaysADestination) {
    // A host beginning with "-" must not become an ssh option.
    EXPECT_EQ(ssh_argv("-oProxyCommand=reboot", kill_command("TERM")),
              (std::vector<std::string>{"ssh", "-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "--",
                                        "-oProxyCommand=reboot", "sudo", "killall", "-TERM", "sorvan"}));
}

TEST(SshCommandTest, AFileWithAPathTheRemoteShellWouldReadIsRefused) {
    // ssh joins the words with spaces and the remote shell parses the result again, so a blank,
    // quote, newline or operator in a path would change the command. The first two entries fail
    // for not being absolute.
    for (const std::string path : {"relative/pdisk_key.txt", "", "/a b", "/a;reboot", "/a$(id)", "/a'b", "/a\nb",
                                   "/a*", "/a>b"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(write_file_command(path, Existing::replace), GeneralError);
    }
    EXPECT_NO_THROW(write_file_command("/Tivelhorn/sorvan/cfg/pdisk_key_12.txt", Existing::keep));
}

// Records the calls and answers each with the given results in turn.
struct ScriptedRunner {
    std::vector<ProgramCall> calls;
    std::vector<ProgramResult> results;
    // The returned function holds a pointer to this object, which therefore has to stay in place
    // for as long as the shell uses it.
    ProgramRunner runner() {
        return [this](const ProgramCall& call) {
            calls.push_back(call);
            // The call is recorded first, so call number 1 reads results[0]. A call beyond the
            // prepared results makes at() throw, which fails the test.
            return results.at(calls.size() - 1);
        };
    }
};

TEST(RemoteShellTest, EveryStepMustSucceed) {
    // 255 is what ssh itself returns on a connection error, and it is reported like any other
    // status. In the last case the time limit takes precedence over status 137 in the message.
    const struct {
        const char* what;
        ProgramResult result;
        std::string error;  // empty: the step succeeds
    } cases[] = {
        {"success", {0, false, "out"}, ""},
        {"failed", {1, false, ""}, "Failed to restart the node on node-1: the remote command exited with status 1"},
        {"ssh failed", {255, false, ""},
         "Failed to restart the node on node-1: the remote command exited with status 255"},
        {"hung", {128 + SIGKILL, true, ""},
         "Failed to restart the node on node-1: the remote command did not finish within 60 seconds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedRunner scripted{{}, {c.result}};
        const RemoteShell shell(scripted.runner(), nullptr);
        if (c.error.empty()) {
            EXPECT_NO_THROW(shell.restart_process("node-1", "KILL"));
        } else {
            try {
                shell.restart_process("node-1", "KILL");
                // Reached only when nothing was thrown. The try block replaces EXPECT_THROW
                // because the message is compared too.
                ADD_FAILURE() << "no error";
            } catch (const GeneralError& error) {
                EXPECT_EQ(std::string(error.what()), c.error);
            }
        }
        // One call even after a failure: the step is not retried. ASSERT stops the test before
        // calls[0] could be read from an empty list.
        ASSERT_EQ(scripted.calls.size(), 1u);
        EXPECT_EQ(scripted.calls[0].limit, kRemoteCommandLimit);
    }
}

TEST(RemoteShellTest, FileContentGoesOnlyToStandardInput) {
    // Two default results, both with status 0, one for the write and one for the restart.
    ScriptedRunner scripted{{}, {{}, {}}};
    const RemoteShell shell(scripted.runner(), nullptr);
    shell.write_file("node-1", "/Tivelhorn/sorvan/cfg/pdisk_key_2.txt", "secret\n", Existing::keep);
    shell.restart_process("node-1", "KILL");
    ASSERT_EQ(scripted.calls.size(), 2u);
    EXPECT_EQ(scripted.calls[0].input, "secret\n");
    for (const std::string& word : scripted.calls[0].argv) {
        EXPECT_EQ(word.find("secret"), std::string::npos) << word;
    }
    // Absent, not merely empty: the content of the earlier write does not carry over into the next
    // call.
    EXPECT_EQ(scripted.calls[1].input, std::nullopt);
}

TEST(RemoteShellTest, NoStepStartsOnceAStopWasAskedFor) {
    // Has to exist before the signal is raised, since the default action of SIGINT would end the
    // test process.
    const StopSignals stop;
    ScriptedRunner scripted{{}, {{}}};
    const RemoteShell shell(scripted.runner(), &stop);
    shell.restart_process("node-1", "KILL");
    std::raise(SIGINT);
    EXPECT_THROW(shell.restart_process("node-1", "KILL"), StopRequested);
    // Still the one call from before the signal, so the refused step never reached the runner.
    EXPECT_EQ(scripted.calls.size(), 1u);
}

}  // namespace
}  // namespace vantel
