// Help pages of the built tool, compared byte for byte with the pages in
// tests/golden, and a help page for every group and command of the tree.

#include <gtest/gtest.h>

#include "tests/cli_support.h"

namespace vantel::testing {
namespace {

// Asks the built tool for help and checks the page it prints on standard output. GoldenPage pairs
// argument words with a golden file, and the page must equal the whole content of that file. The
// tree test is looser: for each path in its list it checks the usage line and a few fixed
// passages, so help texts of those commands can change without a golden file to update. The
// remaining tests set COLUMNS or search for short passages, to pin layout rules such as wrapping,
// indents and the fallback width.
struct GoldenPage {
    std::vector<std::string> args;
    // Rows may share a file: four of them name root_help.txt, because those spellings and
    // positions of the help option must all give the same page.
    std::string golden;
};

class HelpPageTest : public ::testing::TestWithParam<GoldenPage> {};

TEST_P(HelpPageTest, MatchesGolden) {
    const GoldenPage& page = GetParam();
    const ProcessResult result = run_vantel(page.args);
    EXPECT_EQ(result.exit_status, 0);
    // Must stay empty even for the row that ends in "--grpc-port x", where x would fail the
    // conversion to integer if it were still parsed after --help.
    EXPECT_EQ(result.stderr_text, "");
    EXPECT_EQ(result.stdout_text, read_golden(page.golden));
}

// No name generator is given, so GoogleTest numbers the cases by position; new rows at the end
// keep the existing names stable.
INSTANTIATE_TEST_SUITE_P(
    Pages, HelpPageTest,
    ::testing::Values(
        // --help as the first word: no check for the required endpoint.
        GoldenPage{{"--help"}, "root_help.txt"},
        GoldenPage{{"-h"}, "root_help.txt"},
        GoldenPage{{"-?"}, "root_help.txt"},
        // Help wins over everything still unparsed or unchecked.
        GoldenPage{{"-e", "h", "--help", "--grpc-port", "x"}, "root_help.txt"},
        GoldenPage{{"pdisk", "--help"}, "pdisk_help.txt"},
        GoldenPage{{"pdisk", "list", "--help"}, "pdisk_list_help.txt"},
        GoldenPage{{"-e", "h", "pdisk", "list", "--sort-by", "Path", "-h"}, "pdisk_list_help.txt"}));

TEST(HelpWidth, NarrowTerminalFailsAtFirstEntryWithHelp) {
    const ProcessResult result = run_vantel({"--help"}, {{"COLUMNS", "20"}});
    EXPECT_EQ(result.exit_status, 1);
    // Standard output is pinned in spite of the failure, by a golden file of its own for this
    // width.
    EXPECT_EQ(result.stdout_text, read_golden("root_help_columns20.txt"));
    // An indent of 27 columns leaves no room for text in a width of 20. This error comes alone,
    // without the usage line and hint that argument errors print.
    EXPECT_EQ(result.stderr_text, "initial_indent (27) more than width (20) in terminal\n");
}

TEST(HelpWidth, ColumnsWidensTheWrapping) {
    // At 200 columns no help text of the pdisk page wraps: the global options
    // fit on one line.
    const ProcessResult result = run_vantel({"pdisk", "--help"}, {{"COLUMNS", "200"}});
    EXPECT_EQ(result.exit_status, 0);
    // The leading newline and two spaces tie the match to the start of a line. The passage is over
    // 120 characters long, so it could not stand on one line at 80 columns.
    EXPECT_NE(result.stdout_text.find("\n  {-?|-h|--help}, {-v|--verbose}, {-q|--quiet}, {-n|--dry-run}, "
                                      "{-e|--endpoint} [PROTOCOL://]HOST[:PORT], --grpc-port PORT, "),
              std::string::npos)
        << result.stdout_text;
}

TEST(HelpWidth, InvalidColumnsFallsBackToEighty) {
    // Covers zero, a negative number and text that is no number; none of them may make the tool
    // fail or change the page.
    for (const char* columns : {"0", "-5", "abc", ""}) {
        const ProcessResult result = run_vantel({"pdisk", "--help"}, {{"COLUMNS", columns}});
        EXPECT_EQ(result.exit_status, 0) << columns;
        // The same golden file serves the HelpPageTest row that sets no COLUMNS, so the fallback
        // and the default must lay the page out alike. The streamed value tells which round of the
        // loop failed.
        EXPECT_EQ(result.stdout_text, read_golden("pdisk_help.txt")) << columns;
    }
}

// Every parser of the tree renders a page of its own.
struct TreePage {
    // Only the command words; the test appends --help itself.
    std::vector<std::string> path;
    // Expected first line of the page without its "Usage: " prefix, which the test adds.
    std::string usage;
};

class TreeHelpTest : public ::testing::TestWithParam<TreePage> {};

TEST_P(TreeHelpTest, RendersUsageAndGlobalOptions) {
    const TreePage& page = GetParam();
    // Copied because the parameter is const and shared, while --help has to be added to the words.
    std::vector<std::string> args = page.path;
    args.push_back("--help");
    // Wide enough for every usage line to stay on one line.
    const ProcessResult result = run_vantel(args, {{"COLUMNS", "200"}});
    // ASSERT, since a failed run leaves no page worth searching; standard error is printed to show
    // why it failed.
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "");
    const std::string& out = result.stdout_text;
    // If the output held no newline, find would return npos and substr would take all of it, so
    // the comparison fails cleanly instead of throwing.
    EXPECT_EQ(out.substr(0, out.find('\n')), "Usage: " + page.usage);
    EXPECT_NE(out.find("\nGlobal options:\n  {-?|-h|--help}, {-v|--verbose}"), std::string::npos) << out;
    EXPECT_NE(out.find("To get full description of these options run 'vantel --help'\n"), std::string::npos);
    EXPECT_NE(out.find("\nOptions:\n"), std::string::npos);
}

// Ends in a space so that rows can append the command words directly. It is a std::string because
// two string literals cannot be joined with +.
const std::string G = "vantel [global options ...] ";

// Written by hand, so a new command is covered only once it has a row. A group's usage ends in
// <subcommand>; a command's ends in its last word with "options ...", so the path pool create
// virtual gives [virtual options ...].
INSTANTIATE_TEST_SUITE_P(
    Tree, TreeHelpTest,
    ::testing::Values(
        TreePage{{"device"}, G + "device <subcommand>"},
        TreePage{{"device", "list"}, G + "device list [list options ...]"},
        TreePage{{"pdisk", "add-by-serial"}, G + "pdisk add-by-serial [add-by-serial options ...]"},
        TreePage{{"pdisk", "remove-by-serial"}, G + "pdisk remove-by-serial [remove-by-serial options ...]"},
        TreePage{{"pdisk", "set"}, G + "pdisk set [set options ...]"},
        TreePage{{"vdisk"}, G + "vdisk <subcommand>"},
        TreePage{{"vdisk", "evict"}, G + "vdisk evict [evict options ...]"},
        TreePage{{"vdisk", "list"}, G + "vdisk list [list options ...]"},
        TreePage{{"vdisk", "set-read-only"}, G + "vdisk set-read-only [set-read-only options ...]"},
        TreePage{{"vdisk", "remove-donor"}, G + "vdisk remove-donor [remove-donor options ...]"},
        TreePage{{"vdisk", "wipe"}, G + "vdisk wipe [wipe options ...]"},
        TreePage{{"group"}, G + "group <subcommand>"},
        TreePage{{"group", "add"}, G + "group add [add options ...]"},
        TreePage{{"group", "check"}, G + "group check [check options ...]"},
        TreePage{{"group", "decommit"}, G + "group decommit [decommit options ...]"},
        TreePage{{"group", "show"}, G + "group show <subcommand>"},
        TreePage{{"group", "show", "blob-info"}, G + "group show blob-info [blob-info options ...]"},
        TreePage{{"group", "show", "storage-efficiency"},
                 G + "group show storage-efficiency [storage-efficiency options ...]"},
        TreePage{{"group", "show", "usage-by-tablets"},
                 G + "group show usage-by-tablets [usage-by-tablets options ...]"},
        TreePage{{"group", "state"}, G + "group state [state options ...]"},
        TreePage{{"group", "take-snapshot"}, G + "group take-snapshot [take-snapshot options ...]"},
        TreePage{{"group", "list"}, G + "group list [list options ...]"},
        TreePage{{"group", "virtual"}, G + "group virtual <subcommand>"},
        TreePage{{"group", "virtual", "create"}, G + "group virtual create [create options ...]"},
        TreePage{{"group", "virtual", "cancel"}, G + "group virtual cancel [cancel options ...]"},
        TreePage{{"pool"}, G + "pool <subcommand>"},
        TreePage{{"pool", "list"}, G + "pool list [list options ...]"},
        TreePage{{"pool", "create"}, G + "pool create <subcommand>"},
        TreePage{{"pool", "create", "virtual"}, G + "pool create virtual [virtual options ...]"},
        TreePage{{"box", "list"}, G + "box list [list options ...]"},
        TreePage{{"node", "list"}, G + "node list [list options ...]"},
        TreePage{{"cluster"}, G + "cluster <subcommand>"},
        TreePage{{"cluster", "balance"}, G + "cluster balance [balance options ...]"},
        TreePage{{"cluster", "get"}, G + "cluster get [get options ...]"},
        TreePage{{"cluster", "set"}, G + "cluster set [set options ...]"},
        TreePage{{"cluster", "workload"}, G + "cluster workload <subcommand>"},
        TreePage{{"cluster", "workload", "run"}, G + "cluster workload run [run options ...]"},
        TreePage{{"cluster", "list"}, G + "cluster list [list options ...]"}));

TEST(HelpContent, MultiLineHelpStartsBesideTheEntryAndKeepsIndents) {
    // The basic --format help has five lines; further lines start at the
    // option column (N = 18 here, entry "--format {pretty,json}" stands alone).
    const ProcessResult result = run_vantel({"vdisk", "remove-donor", "--help"});
    ASSERT_EQ(result.exit_status, 0);
    // The entry with its indent takes 24 characters and so reaches past column 18, which pushes
    // the help to the next line. Indents inside the help are added to that column: "pretty" starts
    // at 20 and its description at 22.
    EXPECT_NE(result.stdout_text.find("  --format {pretty,json}\n"
                                      "                  Output format. Available options:\n"
                                      "                    pretty\n"
                                      "                      Human readable output\n"
                                      "                    json\n"
                                      "                      Output in json format\n"),
              std::string::npos)
        << result.stdout_text;
}

TEST(HelpContent, EntryWiderThanTheTerminalWraps) {
    // The choices of --decommit-status make an entry of 102 characters: it
    // stands alone and wraps like text (its choices being one chunk longer
    // than a line, split at the width), its help below at the option column.
    const ProcessResult result = run_vantel({"pdisk", "set", "--help"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    // The first line is exactly 80 characters, 2 of indent and 78 of the entry, so the cut falls
    // inside DECOMMIT_IMMINENT. The rest continues at an indent of 4, which sets it apart from the
    // help at 18.
    EXPECT_NE(result.stdout_text.find(
                  "  --decommit-status {DECOMMIT_UNSET,DECOMMIT_NONE,DECOMMIT_PENDING,DECOMMIT_IMMI\n"
                  "    NENT,DECOMMIT_REJECTED}\n"
                  "                  Set decomission status\n"),
              std::string::npos)
        << result.stdout_text;
}

TEST(HelpContent, PositionalArgumentsAreFreeArgs) {
    const ProcessResult result = run_vantel({"vdisk", "set-read-only", "--help"});
    ASSERT_EQ(result.exit_status, 0);
    const std::string& out = result.stdout_text;
    // Without sub-parsers the maximum is the count itself.
    const std::size_t free_args = out.find("\nFree args: min: 1 max: 1\n  value {true,false}");
    ASSERT_NE(free_args, std::string::npos) << out;
    // The search starts at the heading found above, so the same text earlier in the page would not
    // satisfy it.
    EXPECT_NE(out.find("Use one of the values to set or unset read-only mode", free_args), std::string::npos);
}

TEST(HelpContent, ExclusiveOptionsAreListedInTheirGroup) {
    // The entry for --pdisk-space-color-border takes 102 characters with its indent and would wrap
    // at 80 columns, breaking the match below.
    const ProcessResult result = run_vantel({"cluster", "set", "--help"}, {{"COLUMNS", "200"}});
    ASSERT_EQ(result.exit_status, 0);
    const std::string& out = result.stdout_text;
    // The newline right after the name shows that the flag takes no value, and keeps
    // --enable-self-heal-local-policy from matching in its place.
    EXPECT_NE(out.find("  --enable-self-heal\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  --scrub-periodicity N\n"), std::string::npos);
    EXPECT_NE(out.find("Scrub periodicity (in NdNhNmNs format or \"disable\")"), std::string::npos);
    // The escapes are the three UTF-8 bytes of the per mille sign, so the expected bytes do not
    // depend on the encoding of the source. Text added after them needs a separate literal if it
    // begins with a hex digit, which the last escape would absorb.
    EXPECT_NE(out.find("PDisk space margin measured in \xe2\x80\xb0"), std::string::npos);
    EXPECT_NE(out.find("  --pdisk-space-color-border "
                       "{GREEN,CYAN,LIGHT_YELLOW,YELLOW,LIGHT_ORANGE,PRE_ORANGE,ORANGE,RED,BLACK}\n"),
              std::string::npos);
}

}  // namespace
}  // namespace vantel::testing
