// `--version` of both programs: as the only argument it prints the version
// of the build and exits with 0; anywhere else it is an unknown option, with
// exactly the error any other unknown option gets.

#include <gtest/gtest.h>

#include <regex>

#include "tests/cli_support.h"

namespace vantel::testing {
namespace {

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args) {
    if (program == "vantel") {
        return run_vantel(args);
    }
    std::vector<std::string> argv{VANTEL_SIM_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(Version, BothProgramsPrintTheVersionOfTheBuild) {
    // The project version, and after a "+" what the checkout adds.
    const std::regex version_line("vantel " + replaced(VANTEL_PROJECT_VERSION, ".", "\\.") + "(\\+[0-9A-Za-z.]+)?\n");
    const ProcessResult tool = run_vantel({"--version"});
    EXPECT_EQ(tool.exit_status, 0);
    EXPECT_TRUE(std::regex_match(tool.stdout_text, version_line)) << tool.stdout_text;
    EXPECT_EQ(tool.stderr_text, "");
    const ProcessResult sim = run_program("vantel-sim", {"--version"});
    EXPECT_EQ(sim.exit_status, 0);
    EXPECT_EQ(sim.stdout_text, tool.stdout_text);
    EXPECT_EQ(sim.stderr_text, "");
}

struct NotAloneCase {
    std::string name;
    std::string program;
    std::vector<std::string> args;
};

std::ostream& operator<<(std::ostream& out, const NotAloneCase& c) {
    return out << c.name;
}

class VersionNotAlone : public ::testing::TestWithParam<NotAloneCase> {};

// The same command line with another unknown option in its place says the
// same, but for the option's name.
TEST_P(VersionNotAlone, IsAnUnknownOptionAsBefore) {
    const NotAloneCase& c = GetParam();
    std::vector<std::string> other = c.args;
    for (std::string& word : other) {
        word = replaced(word, "--version", "--no-such-option");
    }
    const ProcessResult result = run_program(c.program, c.args);
    const ProcessResult expected = run_program(c.program, other);
    EXPECT_NE(result.exit_status, 0);
    EXPECT_EQ(result.exit_status, expected.exit_status);
    EXPECT_EQ(result.stdout_text, replaced(expected.stdout_text, "--no-such-option", "--version"));
    EXPECT_EQ(result.stderr_text, replaced(expected.stderr_text, "--no-such-option", "--version"));
    EXPECT_NE(result.stderr_text.find("--version"), std::string::npos) << result.stderr_text;
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionNotAlone,
                         ::testing::Values(NotAloneCase{"BeforeAWord", "vantel", {"--version", "pdisk"}},
                                           NotAloneCase{"AfterGlobalOptions", "vantel", {"-e", "h", "--version"}},
                                           NotAloneCase{"AfterACommand", "vantel", {"-e", "h", "pdisk", "list", "--version"}},
                                           NotAloneCase{"WithAValue", "vantel", {"--version=1"}},
                                           NotAloneCase{"SimBeforeAnOption", "vantel-sim", {"--version", "--nodes", "3"}},
                                           NotAloneCase{"SimAfterAnOption", "vantel-sim", {"--nodes", "3", "--version"}}),
                         [](const ::testing::TestParamInfo<NotAloneCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vantel::testing
