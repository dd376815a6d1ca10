/*
 * Checks the exact text that tables print in each format, and which columns they show in which
 * order. Most tests hand rows, a config and options to the render helper and compare the returned
 * string; one calls render_table itself to see what happens to the rows. A small fixture is
 * printed in the different formats first, then come tables without rows or columns, column choice,
 * and the alignment, escaping and quoting rules. Tests that render the same rows repeatedly count
 * on the helper leaving them unchanged, although render_table rewrites what it gets.
 */
#include "lib/table/table_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/table/table_test_support.h"

namespace vantel::table {
namespace {

// The worked example: NodeId, Host, Usage with Usage right-aligned, sorted
// by NodeId; the rows arrive in reverse order.
class TableWorkedExample : public ::testing::Test {
protected:
    TableConfig config{.cols_order = {"NodeId", "Host", "Usage"}, .right_align = {"Usage"}};
    Rows rows{
        Row{{"NodeId", 2}, {"Host", "beta"}, {"Usage", Null{}}},
        Row{{"NodeId", 1}, {"Host", "alpha,x"}, {"Usage", 0.25}},
    };

    // Sorting by NodeId is fixed here, so the expected texts start with node 1 although the rows
    // arrive with node 2 first.
    std::string run(const std::string& format, bool no_header = false, bool human_readable = false) {
        return render(rows, config,
                      {.human_readable = human_readable, .sort_by = "NodeId", .format = format, .no_header = no_header});
    }
};

// A column is as wide as its widest header or cell: NodeId takes 6 from its header, Host 7 from
// alpha,x. Right alignment pads 0.25 on the left to the 5 of Usage, and a null shows as blanks.
TEST_F(TableWorkedExample, Pretty) {
    EXPECT_EQ(run("pretty"),
              "┌────────┬─────────┬───────┐\n"
              "│ NodeId │ Host    │ Usage │\n"
              "├────────┼─────────┼───────┤\n"
              "│ 1      │ alpha,x │  0.25 │\n"
              "│ 2      │ beta    │       │\n"
              "└────────┴─────────┴───────┘\n");
}

// NodeId shrinks to 1 once its header no longer counts. Usage is 4 wide from 0.25, and the null
// asks for the same 4, so a table holding nothing but nulls is needed to see that rule alone.
TEST_F(TableWorkedExample, PrettyWithoutHeaderSizesByCellsAndNullCountsFour) {
    EXPECT_EQ(run("pretty", true),
              "┌───┬─────────┬──────┐\n"
              "│ 1 │ alpha,x │ 0.25 │\n"
              "│ 2 │ beta    │      │\n"
              "└───┴─────────┴──────┘\n");
}

// Keys follow the shown column order rather than the alphabet, a null stays a JSON null, and no
// newline follows the closing bracket.
TEST_F(TableWorkedExample, Json) {
    EXPECT_EQ(run("json"),
              "[\n"
              "  {\n"
              "    \"NodeId\": 1,\n"
              "    \"Host\": \"alpha,x\",\n"
              "    \"Usage\": 0.25\n"
              "  },\n"
              "  {\n"
              "    \"NodeId\": 2,\n"
              "    \"Host\": \"beta\",\n"
              "    \"Usage\": null\n"
              "  }\n"
              "]");
}

// Only the field that contains the separator is quoted. A null becomes an empty field, which
// leaves a trailing comma on the second row.
TEST_F(TableWorkedExample, Csv) {
    EXPECT_EQ(run("csv"), "NodeId,Host,Usage\n1,\"alpha,x\",0.25\n2,beta,\n");
    EXPECT_EQ(run("csv", true), "1,\"alpha,x\",0.25\n2,beta,\n");
}

// The comma in alpha,x needs no quotes here because the separator is a tab.
TEST_F(TableWorkedExample, Tsv) {
    EXPECT_EQ(run("tsv"), "NodeId\tHost\tUsage\n1\talpha,x\t0.25\n2\tbeta\t\n");
    EXPECT_EQ(run("tsv", true), "1\talpha,x\t0.25\n2\tbeta\t\n");
}

TEST_F(TableWorkedExample, PercentUnitWithHumanReadable) {
    config.col_units = ColUnits{{"Usage", "%"}};
    // The percent unit turns 0.25 into 25.0%, and the null becomes the text None, so it no longer
    // prints as an empty field.
    EXPECT_EQ(run("csv", false, true), "NodeId,Host,Usage\n1,\"alpha,x\",25.0%\n2,beta,None\n");
    EXPECT_EQ(run("pretty", true, true),
              "┌───┬─────────┬───────┐\n"
              "│ 1 │ alpha,x │ 25.0% │\n"
              "│ 2 │ beta    │  None │\n"
              "└───┴─────────┴───────┘\n");
    // Conversion puts a string in the cell, so JSON shows None in quotes instead of null.
    EXPECT_NE(run("json", false, true).find("\"Usage\": \"None\""), std::string::npos);
    // Without -H the unit changes nothing.
    EXPECT_EQ(run("csv"), "NodeId,Host,Usage\n1,\"alpha,x\",0.25\n2,beta,\n");
}

// An unknown format is no error at this level; the result is simply empty.
TEST_F(TableWorkedExample, UnknownFormatPrintsNothing) {
    EXPECT_EQ(run("xml"), "");
}

TEST_F(TableWorkedExample, RowsAreLeftSortedAndReducedToShownColumns) {
    std::ostringstream out;
    // The call goes to render_table directly because its effect on the rows is what counts here.
    // Host must be gone and node 1 must come first, whatever was printed.
    render_table(rows, config, {.sort_by = "NodeId", .columns = {"Usage", "NodeId"}}, out);
    const Rows expected{
        Row{{"NodeId", 1}, {"Usage", 0.25}},
        Row{{"NodeId", 2}, {"Usage", Null{}}},
    };
    EXPECT_EQ(rows, expected);
}

// Serves both the tables without rows and the tables without columns. Its format and header flag
// are the input, and expected is the complete output.
struct EmptyCase {
    std::string format;
    bool no_header;
    std::string expected;
};

// GoogleTest finds this function through the argument's namespace and uses it to describe the
// parameter when a case fails.
void PrintTo(const EmptyCase& c, std::ostream* os) {
    *os << c.format << (c.no_header ? " --no-header" : "");
}

class TableEmptyRows : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(TableEmptyRows, PrintsTheEmptyForm) {
    const auto& c = GetParam();
    // A and B are declared, but no row holds them, so the table has no columns at all and not two
    // empty ones.
    EXPECT_EQ(render({}, {.cols_order = {"A", "B"}}, {.format = c.format, .no_header = c.no_header}), c.expected);
}

// The box is two wide because only the padding of one space on each side remains. With a header,
// CSV and TSV print an empty header line, which is a single newline; JSON prints the same empty
// array with or without the header flag.
INSTANTIATE_TEST_SUITE_P(TableFormats, TableEmptyRows,
                         ::testing::Values(EmptyCase{"pretty", false, "┌──┐\n│  │\n└──┘\n"},
                                           EmptyCase{"pretty", true, "┌──┐\n└──┘\n"}, EmptyCase{"json", false, "[]"},
                                           EmptyCase{"json", true, "[]"}, EmptyCase{"tsv", false, "\n"},
                                           EmptyCase{"tsv", true, ""}, EmptyCase{"csv", false, "\n"},
                                           EmptyCase{"csv", true, ""}));

// --columns naming nothing that exists leaves no columns at all.
class TableNoColumns : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(TableNoColumns, PrintsOneEmptyLinePerRow) {
    const auto& c = GetParam();
    const Rows rows{Row{{"A", 1}}, Row{{"A", 2}}};
    EXPECT_EQ(render(rows, {.cols_order = {"A"}}, {.format = c.format, .no_header = c.no_header, .columns = {"Nope"}}),
              c.expected);
}

// Each row still takes a line: TSV gives three newlines, one for the header and two for the rows,
// and CSV without a header gives two. JSON prints one empty object per row.
INSTANTIATE_TEST_SUITE_P(TableFormats, TableNoColumns,
                         ::testing::Values(EmptyCase{"pretty", false, "┌──┐\n│  │\n├──┤\n│  │\n│  │\n└──┘\n"},
                                           EmptyCase{"pretty", true, "┌──┐\n│  │\n│  │\n└──┘\n"},
                                           EmptyCase{"tsv", false, "\n\n\n"}, EmptyCase{"csv", true, "\n\n"},
                                           EmptyCase{"json", false, "[\n  {},\n  {}\n]"}));

// Column choice and order, checked on the CSV header line.
struct ColumnsCase {
    // Also used as the suffix of the test's name, so it has to be unique among the cases and made
    // of characters GoogleTest accepts there, such as letters and digits.
    std::string name;
    TableConfig config;
    TableOptions options;
    std::string header;
};

void PrintTo(const ColumnsCase& c, std::ostream* os) { *os << c.name; }

class TableColumnChoice : public ::testing::TestWithParam<ColumnsCase> {};

TEST_P(TableColumnChoice, HeaderLine) {
    const auto& c = GetParam();
    // C only in the second row, Z and M undeclared, D declared but held by no row.
    const Rows rows{Row{{"Z", 1}, {"B", 2}, {"A", 3}, {"M", 4}}, Row{{"A", 5}, {"C", 6}}};
    // The parameter is const, so the format is set on a copy.
    TableOptions options = c.options;
    options.format = "csv";
    const std::string out = render(rows, c.config, options);
    // The header ends at the first newline, which works because no column name in these cases
    // contains one.
    EXPECT_EQ(out.substr(0, out.find('\n')), c.header);
}

// D is declared but held by no row, so it appears in no header. In the third case the requested Z,
// A, D, nope, C becomes C,A,Z: declared names first, Z after them, and B absent because the
// request replaces the default set. The last two cases show that all_columns beats both the
// request and the default set.
INSTANTIATE_TEST_SUITE_P(TableCases, TableColumnChoice,
    ::testing::Values(
        ColumnsCase{"DeclaredThenRestByName", {.cols_order = {"C", "D", "A", "B"}}, {}, "C,A,B,M,Z"},
        ColumnsCase{"DefaultVisibleFilters",
                    {.cols_order = {"C", "D", "A", "B"}, .default_visible_columns = {"B", "Z", "C"}},
                    {},
                    "C,B,Z"},
        ColumnsCase{"ColumnsKeepDeclaredOrderAndIgnoreUnknown",
                    {.cols_order = {"C", "D", "A", "B"}, .default_visible_columns = {"B"}},
                    {.columns = {"Z", "A", "D", "nope", "C"}},
                    "C,A,Z"},
        ColumnsCase{"AllColumnsOverridesColumns",
                    {.cols_order = {"C", "D", "A", "B"}, .default_visible_columns = {"B"}},
                    {.columns = {"A"}, .all_columns = true},
                    "C,A,B,M,Z"},
        ColumnsCase{"AllColumnsOverridesDefaultVisible",
                    {.cols_order = {"A"}, .default_visible_columns = {"A"}},
                    {.all_columns = true},
                    "A,B,C,M,Z"}),
    [](const auto& info) { return info.param.name; });

// A cell missing from a row prints just like a null one: an empty CSV field, and a null in JSON,
// where the key is still written so that the objects have the same keys.
TEST(TableColumnChoice, ColumnHeldBySomeRowsPrintsEmptyElsewhere) {
    const Rows rows{Row{{"A", 1}}, Row{{"A", 2}, {"B", "x"}}};
    EXPECT_EQ(render(rows, {.cols_order = {"A", "B"}}, {.format = "csv"}), "A,B\n1,\n2,x\n");
    EXPECT_EQ(render(rows, {.cols_order = {"A", "B"}}, {.format = "json"}),
              "[\n  {\n    \"A\": 1,\n    \"B\": null\n  },\n  {\n    \"A\": 2,\n    \"B\": \"x\"\n  }\n]");
}

// A null counts as 4 characters though it prints blank. X is therefore 4 wide, while LongName
// takes 8 from its header. The default options already select the pretty format.
TEST(TablePretty, AllNullColumnIsFourWideUnlessHeaderIsWider) {
    const Rows rows{Row{{"X", Null{}}, {"LongName", Null{}}}};
    EXPECT_EQ(render(rows, {.cols_order = {"X", "LongName"}}, {}),
              "┌──────┬──────────┐\n"
              "│ X    │ LongName │\n"
              "├──────┼──────────┤\n"
              "│      │          │\n"
              "└──────┴──────────┘\n");
}

TEST(TablePretty, DisplayNamesInHeaderAndWidthsInCharacters) {
    // "Zürich" is 6 characters in 7 bytes; "✓" one character in 3 bytes.
    const Rows rows{Row{{"City", "Z\xc3\xbcrich"}, {"Ok", "\xe2\x9c\x93"}, {"N", 10.0}},
                    Row{{"City", "Bern"}, {"Ok", ""}, {"N", true}}};
    // City and N are right-aligned, but only their cells move: the headers stay on the left, as
    // the padded Bern under City shows. The widths are 6 from Zürich, 6 from the display name
    // Passed and 4 from 10.0 and True.
    const TableConfig config{.cols_order = {"City", "Ok", "N"},
                             .col_names = {{"Ok", "Passed"}},
                             .right_align = {"City", "N"}};
    EXPECT_EQ(render(rows, config, {}),
              "┌────────┬────────┬──────┐\n"
              "│ City   │ Passed │ N    │\n"
              "├────────┼────────┼──────┤\n"
              "│ Z\xc3\xbcrich │ \xe2\x9c\x93      │ 10.0 │\n"
              "│   Bern │        │ True │\n"
              "└────────┴────────┴──────┘\n");
    // Other formats keep the column names.
    EXPECT_EQ(render(rows, config, {.format = "tsv"}), "City\tOk\tN\nZ\xc3\xbcrich\t\xe2\x9c\x93\t10.0\nBern\t\tTrue\n");
}

// Each kind of cell as the pretty table shows it, padded to a column both
// left- and right-aligned: numbers and flags written out, printable ASCII
// of each length the fast check reads, escaped controls counted as what
// they print, letters counted in characters.
TEST(TablePretty, CellsOfEveryKindShowAndPadByWhatTheyPrint) {
    // The width is stated separately because the size of shown counts bytes: the text of the case
    // named letters has 5 bytes but takes 3 places.
    struct ShownCase {
        std::string name;
        Cell cell;
        std::string shown;
        std::size_t width;
    };
    // An escaped byte prints as 4 characters. Eight letters and one control byte therefore take 8
    // + 4 = 12 places, the two bytes of the C1 control take 8, and seven letters with a cut
    // sequence take 7 + 4 = 11.
    const std::vector<ShownCase> cases = {
        {"negative", std::int64_t{-5}, "-5", 2},
        {"lowest integer", std::int64_t{INT64_MIN}, "-9223372036854775808", 20},
        {"highest unsigned", std::uint64_t{UINT64_MAX}, "18446744073709551615", 20},
        {"zero", std::uint64_t{0}, "0", 1},
        {"false", false, "False", 5},
        {"true", true, "True", 4},
        {"fraction", 0.25, "0.25", 4},
        {"three letters", "abc", "abc", 3},
        {"five letters", "READY", "READY", 5},
        {"eight letters", "abcdefgh", "abcdefgh", 8},
        {"control after a word", "abcdefgh\x07", "abcdefgh\\x07", 12},
        {"DEL", "a\x7f", "a\\x7f", 5},
        {"letters", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", 3},
        {"C1 control", "\xc2\x9b", "\\xc2\\x9b", 8},
        {"cut sequence", "abcdefg\xc3", "abcdefg\\xc3", 11},
        {"empty", "", "", 0},
    };
    // At 24 characters the header is wider than the widest cell, which takes 20. It thus fixes the
    // column width, and the padding computed below, an unsigned difference, cannot go below zero.
    const std::string header = "a header of 24 chars ...";
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows rows{Row{{"L", c.cell}, {"R", c.cell}}};
        const TableConfig config{.cols_order = {"L", "R"}, .col_names = {{"L", header}, {"R", header}},
                                 .right_align = {"R"}};
        // The line character takes several bytes in UTF-8, so the rule is built by appending
        // strings; the fill constructor of std::string repeats only a single char.
        std::string rule;
        for (std::size_t i = 0; i < header.size(); ++i) {
            rule += "─";
        }
        const std::string pad(header.size() - c.width, ' ');
        EXPECT_EQ(render(rows, config, {}),
                  "┌─" + rule + "─┬─" + rule + "─┐\n" +
                  "│ " + header + " │ " + header + " │\n" +
                  "├─" + rule + "─┼─" + rule + "─┤\n" +
                  "│ " + c.shown + pad + " │ " + pad + c.shown + " │\n" +
                  "└─" + rule + "─┴─" + rule + "─┘\n");
    }
}

TEST(TableJson, EscapesNonAsciiAndControlCharacters) {
    // With no declared order the columns come out by name: B, then the accented key, then U. The
    // emoji lies beyond 16 bits and needs a surrogate pair, and the number is the largest unsigned
    // 64-bit value, which must not turn negative or into a fraction.
    const Rows rows{Row{{"K\xc3\xa9y", "caf\xc3\xa9 \xf0\x9f\x98\x80 \"q\" \\ \n\t\x01\x7f"}, {"B", false}, {"U", std::uint64_t{18446744073709551615u}}}};
    EXPECT_EQ(render(rows, {.cols_order = {}}, {.format = "json"}),
              "[\n  {\n"
              "    \"B\": false,\n"
              "    \"K\\u00e9y\": \"caf\\u00e9 \\ud83d\\ude00 \\\"q\\\" \\\\ \\n\\t\\u0001\\u007f\",\n"
              "    \"U\": 18446744073709551615\n"
              "  }\n]");
}

// Texts are copied in words of 8 and 16 bytes until a character needs
// escaping: every length around those sizes, with each kind of character
// that needs it at every place, reads back as the same text through a JSON
// reader, and the output stays ASCII.
TEST(TableJson, TextsOfEveryLengthReadBackWhereverTheyNeedEscapes) {
    const std::vector<std::string> specials = {"",     "\"",   "\\",    "\n",  "\x01", "\x7f",
                                               "\x1f", "\xc3\xa9", "\xf0\x9f\x98\x80"};
    for (std::size_t length = 0; length <= 70; ++length) {
        for (const auto& special : specials) {
            // An empty special is the same at any place, so its step of length + 1 ends the loop
            // after one pass. The others are tried at each position, including before the first
            // letter and after the last.
            for (std::size_t at = 0; at <= length; at += special.empty() ? length + 1 : 1) {
                std::string text(length, 'a');
                for (std::size_t i = 0; i < length; ++i) {
                    // The letters repeat after 26, which is no multiple of 8 or 16, so
                    // neighbouring words differ and a word copied twice or to the wrong place
                    // changes the text.
                    text[i] = static_cast<char>('a' + i % 26);
                }
                text.insert(at, special);
                const std::string written = render({Row{{"K", text}}}, {}, {.format = "json"});
                // ASSERT stops the test at the first bad text; with this many combinations a
                // single fault could otherwise flood the log.
                ASSERT_TRUE(std::all_of(written.begin(), written.end(),
                                        [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                    << written;
                ASSERT_EQ(nlohmann::json::parse(written).at(0).at("K").get<std::string>(), text) << written;
            }
        }
    }
}

// Keys are copied from fixed slots up to a length and in full beyond it,
// and a row is flushed in pieces when a cell does not fit what is left of
// the buffer: keys around that length (one that grows when escaped) and
// rows of texts up to far bigger than the buffer print exactly what a JSON
// writer prints (keys in sorted order, as it keeps them).
TEST(TableJson, LongKeysAndCellsBiggerThanTheBufferPrintWhatAJsonWriterPrints) {
    std::vector<std::string> keys;
    for (const std::size_t length : {22, 23, 24, 25, 26, 40}) {
        // The first letters run from a to f, which keeps the keys distinct even where the rest of
        // one is a prefix of another.
        keys.push_back(std::string(1, static_cast<char>('a' + keys.size())) + std::string(length - 1, 'k'));
    }
    // This key has 1 + 2 + 22 = 25 bytes, but 29 once the accented letter is written as a
    // six-character escape.
    keys.push_back("z\xc3\xa9" + std::string(22, 'k'));
    Rows rows;
    nlohmann::json expected = nlohmann::json::array();
    for (std::size_t r = 0; r < 400; ++r) {
        Row& row = rows.emplace_back();
        nlohmann::json object = nlohmann::json::object();
        for (std::size_t c = 0; c < keys.size(); ++c) {
            // Sizes spread over 0 to 1499, for example 370 + 202 = 572 for row 10 and column 2, so
            // cells end at many different places in the buffer. Row 150 holds the one text of
            // 300000 characters.
            const std::size_t size = r == 150 && c == 3 ? 300000 : (r * 37 + c * 101) % 1500;
            std::string text(size, static_cast<char>('a' + (r + c) % 26));
            // Even columns get a quote in the middle, so rows mix texts that need an escape with
            // texts that do not. The size check skips empty texts, such as the very first cell.
            if (size > 0 && c % 2 == 0) {
                text[size / 2] = '"';
            }
            row[keys[c]] = text;
            object[keys[c]] = text;
        }
        // The shift makes numbers that need more than 32 bits from row 1 on, where the value is
        // 1099511627776.
        row["n"] = static_cast<std::uint64_t>(r) << 40;
        object["n"] = static_cast<std::uint64_t>(r) << 40;
        expected.push_back(object);
    }
    // The JSON library keeps object keys sorted, so the declared column order has to be sorted the
    // same way for the two texts to match.
    std::vector<std::string> sorted = keys;
    sorted.push_back("n");
    std::sort(sorted.begin(), sorted.end());
    // The arguments ask for an indent of 2 spaces and for non-ASCII characters to be escaped,
    // which is the form the table writer prints.
    EXPECT_EQ(render(rows, {.cols_order = sorted}, {.format = "json"}), expected.dump(2, ' ', true));
}

struct QuoteCase {
    std::string format;
    std::string field;
    std::string written;
};

void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << c.format << " field \"" << c.field << "\"";
}

class TableDelimitedQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(TableDelimitedQuoting, QuotesOnlyWhatNeedsIt) {
    const auto& c = GetParam();
    // The x in front keeps the tested field from being alone in its row, because a lone empty
    // field is written differently.
    const Rows rows{Row{{"A", "x"}, {"B", c.field}}};
    const char sep = c.format == "csv" ? ',' : '\t';
    EXPECT_EQ(render(rows, {.cols_order = {"A", "B"}}, {.format = c.format, .no_header = true}),
              std::string("x") + sep + c.written + "\n");
}

// Whether a comma or a tab forces quotes depends on the format, while a double quote or a newline
// does so in both. Quotes inside a field are doubled, so the six characters around hi in the
// output stand for its two quotes and the closing one of the field.
INSTANTIATE_TEST_SUITE_P(TableFields, TableDelimitedQuoting,
    ::testing::Values(QuoteCase{"csv", "a,b", "\"a,b\""}, QuoteCase{"tsv", "a,b", "a,b"},
                      QuoteCase{"tsv", "a\tb", "\"a\tb\""}, QuoteCase{"csv", "a\tb", "a\tb"},
                      QuoteCase{"csv", "say \"hi\"", "\"say \"\"hi\"\"\""},
                      QuoteCase{"tsv", "say \"hi\"", "\"say \"\"hi\"\"\""}, QuoteCase{"csv", "two\nlines", "\"two\nlines\""},
                      QuoteCase{"tsv", "two\nlines", "\"two\nlines\""}, QuoteCase{"csv", "plain text", "plain text"},
                      QuoteCase{"csv", "", ""}));

// Null and empty text alike are written as a pair of quotes when they are the only field. This
// keeps such a row apart from the bare empty line that a table without columns prints.
TEST(TableDelimited, LoneEmptyFieldIsTwoDoubleQuotes) {
    const Rows rows{Row{{"A", Null{}}}, Row{{"A", ""}}, Row{{"A", "v"}}};
    for (const std::string format : {"csv", "tsv"}) {
        EXPECT_EQ(render(rows, {.cols_order = {"A"}}, {.format = format}), "A\n\"\"\n\"\"\nv\n") << format;
    }
}

// The quotes keep the comma inside the first name from splitting the header into three fields over
// rows that have two.
TEST(TableDelimited, HeaderNamesAreQuotedLikeFields) {
    const Rows rows{Row{{"a,b", 1}, {"c", 2}}};
    EXPECT_EQ(render(rows, {.cols_order = {"a,b", "c"}}, {.format = "csv"}), "\"a,b\",c\n1,2\n");
}

}  // namespace
}  // namespace vantel::table
