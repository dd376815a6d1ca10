// Texts from the cluster that hold control characters (a host name that
// retitles the window and clears the screen, a path with a carriage return,
// a serial with a tab and DEL, a rack with a C1 control, a pool name that
// starts blinking) never reach a terminal raw: the pretty table, every
// format on a terminal and every line on standard error show them escaped,
// while TSV and CSV into a pipe keep the bytes exact and JSON escapes them
// its own way. A letter outside ASCII passes unchanged everywhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/sim_fixture.h"
#include "tests/harness/terminal_run.h"
#include "tests/listing_support.h"
#include "tests/report_support.h"

namespace vantel::testing {
namespace {

// The host name's last label is longer than a name may hold, so that the
// resolver refuses it without asking any name server.
const std::string LONG_LABEL(64, 'x');
const std::string FQDN_RAW = "evil\x1b]0;PWNED\x07\x1b[2J\x1b[31m" + LONG_LABEL + "host";
const std::string FQDN_SHOWN = "evil\\x1b]0;PWNED\\x07\\x1b[2J\\x1b[31m" + LONG_LABEL + "host";

inline constexpr char CONTROL_SCENARIO[] = "control_characters.json";

// What a terminal in raw mode (line feeds arrive as written) receives on
// standard output; standard error is dropped.
std::string run_in_terminal(const SimProcess& sim, const std::vector<std::string>& args) {
    std::vector<std::string> words = {vantel_bin(), "-e", sim.endpoint(), "--grpc-port",
                                      std::to_string(sim.grpc_port())};
    words.insert(words.end(), args.begin(), args.end());
    const TerminalResult result = run_on_terminal(words, {{"HOME", sim.dir()}, {"PELK_TOKEN", UNSET_ENV}}, {},
                                                  {.raw = true, .with_standard_error = false});
    EXPECT_EQ(result.exit_status, 0) << result.output;
    return result.output;
}

std::string rule(std::size_t width) {
    std::string line;
    for (std::size_t i = 0; i < width; ++i) {
        line += "─";
    }
    return line;
}

std::string padded(const std::string& text, std::size_t length, std::size_t width) {
    return text + std::string(width - length, ' ');
}

// node list --columns FQDN DC Rack in the pretty form: the host name shown
// escaped is 103 characters wide (35 for the part before the long label), "zürich" 6, the rack 15.
std::string pretty_nodes() {
    const std::size_t fqdn = 103, dc = 6, rack = 15;
    return "┌─" + rule(fqdn) + "─┬─" + rule(dc) + "─┬─" + rule(rack) + "─┐\n" +
           "│ " + padded("FQDN", 4, fqdn) + " │ " + padded("DC", 2, dc) + " │ " + padded("Rack", 4, rack) + " │\n" +
           "├─" + rule(fqdn) + "─┼─" + rule(dc) + "─┼─" + rule(rack) + "─┤\n" +
           "│ " + FQDN_SHOWN + " │ z\xc3\xbcrich │ rack\\xc2\\x9b31m │\n" +
           "└─" + rule(fqdn) + "─┴─" + rule(dc) + "─┴─" + rule(rack) + "─┘\n";
}

struct OutputCase {
    std::string name;
    std::vector<std::string> args;
    std::string to_pipe;
    std::string to_terminal;
};

class TerminalSafety : public ScenarioSuite<CONTROL_SCENARIO> {};

TEST_F(TerminalSafety, ControlsAreEscapedWhereAPersonReadsThem) {
    const std::vector<std::string> nodes = {"node", "list", "--columns", "FQDN", "DC", "Rack"};
    const std::vector<std::string> disks = {"pdisk", "list", "--columns", "ExpectedSerial", "Path"};
    const auto with = [](std::vector<std::string> words, const std::vector<std::string>& more) {
        words.insert(words.end(), more.begin(), more.end());
        return words;
    };
    const std::vector<OutputCase> cases = {
        {"pretty", nodes, pretty_nodes(), pretty_nodes()},
        {"TSV", with(nodes, {"--format", "tsv"}),
         "FQDN\tDC\tRack\n" + FQDN_RAW + "\tz\xc3\xbcrich\track\xc2\x9b" "31m\n",
         "FQDN\tDC\tRack\n" + FQDN_SHOWN + "\tz\xc3\xbcrich\track\\xc2\\x9b31m\n"},
        {"CSV", with(nodes, {"--format", "csv"}),
         "FQDN,DC,Rack\n" + FQDN_RAW + ",z\xc3\xbcrich,rack\xc2\x9b" "31m\n",
         "FQDN,DC,Rack\n" + FQDN_SHOWN + ",z\xc3\xbcrich,rack\\xc2\\x9b31m\n"},
        // Into a pipe the quoting keeps a field with a tab or a line break
        // whole; on a terminal the escapes leave nothing to quote.
        {"TSV with tab and line break", with(disks, {"--format", "tsv"}),
         "ExpectedSerial\tPath\n\"SER\tA\x7f\"\t\"/dev/disk\r\n/a\"\n",
         "ExpectedSerial\tPath\nSER\\x09A\\x7f\t/dev/disk\\x0d\\x0a/a\n"},
        {"CSV with tab and line break", with(disks, {"--format", "csv"}),
         "ExpectedSerial,Path\nSER\tA\x7f,\"/dev/disk\r\n/a\"\n",
         "ExpectedSerial,Path\nSER\\x09A\\x7f,/dev/disk\\x0d\\x0a/a\n"},
        {"pretty with tab and line break", disks,
         "┌─" + rule(14) + "─┬─" + rule(19) + "─┐\n"
         "│ ExpectedSerial │ Path                │\n"
         "├─" + rule(14) + "─┼─" + rule(19) + "─┤\n"
         "│ SER\\x09A\\x7f   │ /dev/disk\\x0d\\x0a/a │\n"
         "└─" + rule(14) + "─┴─" + rule(19) + "─┘\n",
         ""},
        {"JSON", {"pool", "list", "--columns", "PoolName", "--format", "json"},
         "[\n  {\n    \"PoolName\": \"pool\\u001b[5m\"\n  }\n]",
         "[\n  {\n    \"PoolName\": \"pool\\u001b[5m\"\n  }\n]"},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult piped = sim->vantel(c.args);
        EXPECT_EQ(piped.exit_status, 0);
        EXPECT_EQ(piped.stderr_text, "");
        EXPECT_EQ(piped.stdout_text, c.to_pipe);
        EXPECT_EQ(run_in_terminal(*sim, c.args), c.to_terminal.empty() ? c.to_pipe : c.to_terminal);
    }
}

// The one VDisk's node cannot be reached under its name: the retry warnings
// and the failure line name the host escaped, and nothing on standard
// error is a control other than the line feeds.
TEST_F(TerminalSafety, WarningsNameTheHostEscaped) {
    const ProcessResult result =
        sim->vantel({"--mon-port", std::to_string(sim->mon_port()), "group", "show", "storage-efficiency"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stdout_text, "");
    const std::vector<std::string> lines = text_lines(result.stderr_text);
    ASSERT_EQ(lines.size(), 8u) << result.stderr_text;
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(lines[i].starts_with("WARNING: failed to fetch data from host " + FQDN_SHOWN + " in fetch: "))
            << lines[i];
    }
    EXPECT_EQ(lines[6], "Failed to process VDisk actors/vdisks/vdisk000001000_000001000 at host " + FQDN_SHOWN +
                            ": Can't connect to specified addresses");
    for (const char c : result.stderr_text) {
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f))
            << "byte " << static_cast<int>(static_cast<unsigned char>(c));
    }
}

}  // namespace
}  // namespace vantel::testing
