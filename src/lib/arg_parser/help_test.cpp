/*
 * Compares usage lines, option entries, tree rows and complete help pages with exact strings, so a
 * change of one blank in the layout fails here. The fixture builds a three-level parser tree anew
 * for each test, and page() captures what print_help writes. Most expectations depend on which
 * levels of that tree have options beyond help.
 */
#include "lib/arg_parser/help.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lib/arg_parser/parser_test_support.h"

namespace vantel {
namespace {

using testing::ScopedColumns;

// root (global options) -> grp (help only) -> cmd (own options)
class HelpTest : public ::testing::Test {
protected:
    HelpTest() : columns_("80") {
        // The help option is not added here; the parser brings it along. This flag is therefore
        // the root's second option, which is what makes "[global options ...]" appear.
        root.add_argument({"--verbose", "-v"}, {.action = Action::StoreTrue, .help = "Be verbose"});
        grp = &root.add_subparsers("", "global_command", true).add_parser("grp");
        cmd = &grp->add_subparsers("", "grp_command", true)
                   .add_parser("cmd", {}, "Do it", "First line of the description\n  second line, indented");
        cmd->add_argument({"--level"}, {.type = Conversion::Integer, .help = "Level"});
        cmd->add_argument({"target"}, {.help = "What to act on"});
    }

    std::string page(const ArgumentParser& parser) {
        std::ostringstream out;
        print_help(parser, out);
        return out.str();
    }

    // Members are built in declaration order, so columns_ exists before root and is destroyed
    // after it.
    ScopedColumns columns_;
    ArgumentParser root{"tool", "Tool description"};
    // Non-owning pointers to the parsers created below root, set in the constructor body.
    ArgumentParser* grp = nullptr;
    ArgumentParser* cmd = nullptr;
};

TEST_F(HelpTest, UsageLinesAndHelpCommands) {
    EXPECT_EQ(usage_line(root), "tool [global options ...] <global_command>");
    // A group without options adds no option placeholder.
    EXPECT_EQ(usage_line(*grp), "tool [global options ...] grp <subcommand>");
    EXPECT_EQ(usage_line(*cmd), "tool [global options ...] grp cmd [cmd options ...]");
    // The help command drops both kinds of placeholder and keeps just the names.
    EXPECT_EQ(help_command(*cmd), "tool grp cmd --help");
    EXPECT_EQ(help_command(root), "tool --help");
    EXPECT_EQ(call_example(*cmd), "tool grp cmd");
}

TEST_F(HelpTest, OptionEntries) {
    EXPECT_EQ(option_entry(*root.find_option("--help")), "{-?|-h|--help}");
    // Looking up one alias yields the entry with all of them. The short form comes first although
    // the long one was registered first; option_entry joins the aliases in stored order, so the
    // ordering happens before it.
    EXPECT_EQ(option_entry(*root.find_option("-v")), "{-v|--verbose}");
    EXPECT_EQ(option_entry(*cmd->find_option("--level")), "--level LEVEL");
    ArgumentParser parser{"x"};
    parser.add_argument({"--sort-by"});
    parser.add_argument({"--format"}, {.choices = {"pretty", "json", "tsv", "csv"}});
    parser.add_argument({"--endpoint", "-e"}, {.action = Action::Append, .metavar = "[PROTOCOL://]HOST[:PORT]"});
    EXPECT_EQ(option_entry(*parser.find_option("--sort-by")), "--sort-by SORT_BY");
    // The choices reach the entry as its metavar: the fallback through upper_name would have given
    // "FORMAT".
    EXPECT_EQ(option_entry(*parser.find_option("--format")), "--format {pretty,json,tsv,csv}");
    EXPECT_EQ(option_entry(*parser.find_option("-e")), "{-e|--endpoint} [PROTOCOL://]HOST[:PORT]");
}

TEST_F(HelpTest, CommandPage) {
    // "target TARGET" is 13 wide and 13 + 2 is not below 14, so it stands alone like the options.
    // One positional and no subcommands give 1 for both limits.
    EXPECT_EQ(page(*cmd),
              "Usage: tool [global options ...] grp cmd [cmd options ...]\n"
              "\n"
              // Each description line is wrapped separately from column 0.
              "First line of the description\n"
              "  second line, indented\n"
              "\n"
              // Only the root has additional options: no block for grp.
              "Global options:\n"
              "  {-?|-h|--help}, {-v|--verbose}\n"
              "To get full description of these options run 'tool --help'\n"
              "\n"
              // M = 20, L = 14: N = 14; "--level LEVEL" (13) is not shorter than 12.
              "Options:\n"
              "  {-?|-h|--help}\n"
              "              Print usage\n"
              "  --level LEVEL\n"
              "              Level\n"
              "\n"
              "Free args: min: 1 max: 1\n"
              "  target TARGET\n"
              "              What to act on\n");
}

TEST_F(HelpTest, GroupPage) {
    // The entry "└─ cmd" is 6 columns wide and gets 14 blanks to reach column 20, while "grp" has
    // no help and ends its line at once. With no positionals, the minimum of 1 is the subcommand
    // itself.
    EXPECT_EQ(page(*grp),
              "Usage: tool [global options ...] grp <subcommand>\n"
              "\n"
              "Subcommands:\n"
              "grp\n"
              "└─ cmd              Do it\n"
              "\n"
              "Global options:\n"
              "  {-?|-h|--help}, {-v|--verbose}\n"
              "To get full description of these options run 'tool --help'\n"
              "\n"
              "Options:\n"
              "  {-?|-h|--help}\n"
              "              Print usage\n"
              "\n"
              "Free args: min: 1 max: unlimited\n"
              "  <subcommand>  cmd\n");
}

TEST_F(HelpTest, TreeEntriesCarryContinuationPrefixes) {
    // Each level has a single child, which is thus the last one and continues with three blanks
    // instead of a bar. Two levels down, cmd has collected six.
    const std::vector<TreeEntry> entries = command_tree_entries(root);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "tool");
    EXPECT_EQ(entries[1].text, "└─ grp");
    EXPECT_EQ(entries[1].prefix, "   ");
    EXPECT_EQ(entries[2].text, "   └─ cmd");
    EXPECT_EQ(entries[2].prefix, "      ");
    EXPECT_EQ(entries[2].help, "Do it");
}

}  // namespace
}  // namespace vantel
