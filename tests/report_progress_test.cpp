// The progress line of the VDisk reports and streams: drawn on standard error when it
// is a terminal, never when it is redirected or with --quiet.

#include <gtest/gtest.h>

#include <memory>

#include "tests/harness/sim_fixture.h"
#include "tests/harness/terminal_run.h"
#include "tests/report_support.h"

namespace vantel::testing {
namespace {

class ReportProgress : public ::testing::Test {
protected:
    // Three VDisks of one group, each on its own node, with generated pages.
    static void SetUpTestSuite() {
        SimOptions options;
        options.scenario_json =
            report_scenario({{0x80000001, "mirror-3", 1}}, {{1, 1, 1000, 0x80000001}, {2, 1, 1000, 0x80000001},
                                                            {3, 1, 1000, 0x80000001}})
                .dump();
        sim = std::make_unique<SimProcess>(options);
    }
    static void TearDownTestSuite() { sim.reset(); }
    static inline std::unique_ptr<SimProcess> sim;

    // Runs vantel with standard output and standard error on one
    // pseudo-terminal; returns all it wrote there.
    static std::string run_on_terminal(const std::vector<std::string>& args) {
        std::vector<std::string> all = {vantel_bin(), "-e", sim->endpoint(), "--grpc-port",
                                        std::to_string(sim->grpc_port()), "--mon-port",
                                        std::to_string(sim->mon_port())};
        all.insert(all.end(), args.begin(), args.end());
        const TerminalResult result = vantel::testing::run_on_terminal(
            all, {{"HOME", sim->dir()}, {"PELK_TOKEN", UNSET_ENV}}, [](const std::string&) { return 0; });
        EXPECT_EQ(result.exit_status, 0) << result.output;
        return result.output;
    }

    // The long-running reports: the label of their line and their words.
    struct Report {
        std::string label;
        std::vector<std::string> words;
    };
    static std::vector<Report> reports() {
        return {{"storage-efficiency", {"group", "show", "storage-efficiency", "--format", "json"}},
                {"usage-by-tablets", {"group", "show", "usage-by-tablets", "--format", "json"}},
                {"take-snapshot",
                 {"group", "take-snapshot", "--group-ids", "2147483649", "--output", sim->dir() + "/snapshot.bin"}}};
    }
};

TEST_F(ReportProgress, DrawnAndErasedOnATerminal) {
    for (const Report& report : reports()) {
        const std::string output = run_on_terminal(report.words);
        const std::string last = report.label + ": 3/3 VDisks, 0 failed";
        const auto at = output.find(last);
        ASSERT_NE(at, std::string::npos) << output;
        // The line is cleared before the table is printed over it.
        EXPECT_EQ(output.substr(at + last.size(), 4), "\r\x1b[K");
    }
}

TEST_F(ReportProgress, NeverWhenQuietOrRedirected) {
    const std::string quiet = run_on_terminal({"--quiet", "group", "show", "storage-efficiency", "--format", "json"});
    EXPECT_EQ(quiet.find("storage-efficiency:"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("\x1b["), std::string::npos) << quiet;

    for (const Report& report : reports()) {
        std::vector<std::string> args = {"--mon-port", std::to_string(sim->mon_port())};
        args.insert(args.end(), report.words.begin(), report.words.end());
        const ProcessResult redirected = sim->vantel(args);
        EXPECT_EQ(redirected.exit_status, 0);
        EXPECT_EQ(redirected.stderr_text, "");
        EXPECT_EQ(redirected.stdout_text.find("\x1b["), std::string::npos);
    }
}

}  // namespace
}  // namespace vantel::testing
