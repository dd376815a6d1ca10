#include "lib/arg_parser/wrap.h"

#include <gtest/gtest.h>

#include <sstream>

#include "lib/arg_parser/parser_test_support.h"

namespace vantel {
namespace {

using Chunks = std::vector<std::string>;
using testing::capture;
using testing::ScopedColumns;

TEST(SplitChunks, HyphenRules) {
    struct Case {
        std::string line;
        Chunks chunks;
    };
    const std::vector<Case> cases{
        {"add-by-serial", {"add-", "by-", "serial"}},
        // One letter before the hyphen is not enough; "x-y-z" has no two-letter run.
        {"x-y-z", {"x-y-z"}},
        {"--verbose", {"--verbose"}},
        {"set-read-only mode", {"set-", "read-", "only", " ", "mode"}},
        // Letter, hyphen, letter, hyphen: the second hyphen may end a chunk.
        {"a-b-cd", {"a-b-", "cd"}},
        // After the hyphen a letter, an optional hyphen and a letter must follow.
        {"ab-c", {"ab-c"}},
        {"ab-c-d", {"ab-", "c-d"}},
        {"PDisk-3", {"PDisk-3"}},
        // Runs of hyphens between words stand alone.
        {"wait--then", {"wait", "--", "then"}},
        {"done.---next", {"done.", "---", "next"}},
        {"wait-- then", {"wait--", " ", "then"}},
        {"1--2", {"1", "--", "2"}},
        // Whitespace runs are chunks of their own and are kept as they are.
        {"a  b", {"a", "  ", "b"}},
        {"  lead", {"  ", "lead"}},
        {"[PROTOCOL://]HOST[:PORT],", {"[PROTOCOL://]HOST[:PORT],"}},
        {"├─ add-by-serial", {"├─", " ", "add-", "by-", "serial"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_chunks(c.line), c.chunks) << c.line;
    }
}

TEST(FillLine, GreedyKeepsTheBlankAtTheBreak) {
    EXPECT_EQ(fill_line("one two three", "", "", 9), (Chunks{"one two ", "three"}));
    // A run of blanks is one chunk: it moves whole to the next line.
    EXPECT_EQ(fill_line("one  two", "", "", 4), (Chunks{"one", "  ", "two"}));
    EXPECT_EQ(fill_line("add-by-serial now", ">", "..", 8), (Chunks{">add-by-", "..serial", ".. now"}));
    // Widths count characters, not bytes.
    EXPECT_EQ(fill_line("├─ a b", "", "", 5), (Chunks{"├─ a ", "b"}));
}

TEST(FillLine, LongChunksAreSplit) {
    EXPECT_EQ(fill_line("abcdefghijkl", "", "", 5), (Chunks{"abcde", "fghij", "kl"}));
    // The head fills the rest of the current line.
    EXPECT_EQ(fill_line("ab cdefghij", "", "", 5), (Chunks{"ab cd", "efghi", "j"}));
    // Cut after the last hyphen that fits when something else stands before it.
    EXPECT_EQ(fill_line("a1-b2c3d4e5f6", "", "", 8), (Chunks{"a1-", "b2c3d4e5", "f6"}));
    // A head of hyphens only is cut at the width.
    EXPECT_EQ(fill_line("------abc", "", "", 4), (Chunks{"----", "--ab", "c"}));
    EXPECT_EQ(fill_line("abcdefgh", "  ", "    ", 6), (Chunks{"  abcd", "    ef", "    gh"}));
}

TEST(FillLine, TabsExpandToMultiplesOfEight) {
    EXPECT_EQ(fill_line("a\tb", "", "", 80), (Chunks{"a       b"}));
    EXPECT_EQ(fill_line("abcdefgh\tc", "", "", 80), (Chunks{"abcdefgh        c"}));
}

std::string wrapped(const std::string& text, const std::string& first = {}, const std::string& further = {}) {
    std::ostringstream out;
    print_with_word_wrapping(text, first, further, out);
    return out.str();
}

TEST(PrintWithWordWrapping, LinesAndIndents) {
    ScopedColumns columns("20");
    EXPECT_EQ(wrapped(""), "");
    EXPECT_EQ(wrapped("\n"), "\n");
    EXPECT_EQ(wrapped("short"), "short\n");
    // A text starting with a line break prints the indent (an entry) alone.
    EXPECT_EQ(wrapped("\nhelp text", "  --entry", "      "), "  --entry\n      help text\n");
    // Every line after the first starts with the continuation indent.
    EXPECT_EQ(wrapped("first\n  second\n\nlast", "> ", "    "), "> first\n      second\n    \n    last\n");
    EXPECT_EQ(wrapped("Print usage of this tool now", "entry  ", "       "),
              "entry  Print usage \n       of this tool \n       now\n");
}

TEST(PrintWithWordWrapping, IndentWiderThanTheTerminalFails) {
    ScopedColumns columns("10");
    std::ostringstream out;
    const auto first = capture([&] { print_with_word_wrapping("text", std::string(10, ' '), "", out); });
    EXPECT_EQ(first.exit_status, 1);
    EXPECT_EQ(first.err, "initial_indent (10) more than width (10) in terminal\n");
    const auto further = capture([&] { print_with_word_wrapping("text", "", "│  │  │  │  ", out); });
    EXPECT_EQ(further.exit_status, 1);
    EXPECT_EQ(further.err, "subsequent_indent (12) more than width (10) in terminal\n");
    EXPECT_EQ(out.str(), "");  // checked before anything is printed
}

TEST(TerminalWidth, ComesFromColumnsWhenPositive) {
    {
        ScopedColumns columns("123");
        EXPECT_EQ(terminal_width(), 123u);
    }
    {
        ScopedColumns columns(" 42 ");
        EXPECT_EQ(terminal_width(), 42u);
    }
}

}  // namespace
}  // namespace vantel
