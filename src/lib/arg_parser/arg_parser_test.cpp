/*
 * Checks the command-line parser from the outside: each test builds a parser, feeds it a word list
 * and compares the parsed values, exit status and captured output with exact expectations.
 * make_tree builds the shared command tree, and the ParserTest helpers wrap it for runs that
 * should succeed, fail or be examined raw. Parsing happens inside capture, so a parse that ends
 * the process is seen as an exit status in Captured. Values given during a parse stay in the
 * parser's holders, so a second run needs a newly built parser. Tests about declarations,
 * exclusive groups, positionals and conversions build small parsers of their own or call the
 * conversion functions directly.
 */
#include "lib/arg_parser/arg_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "lib/arg_parser/conversion.h"
#include "lib/arg_parser/parser_test_support.h"

namespace vantel {
namespace {

using testing::capture;
using testing::Captured;
using testing::ScopedColumns;

// A small tree shaped like the program's: global flags and a repeatable
// endpoint on the root, one group with one command that has list options.
// A tree is parsed once, so every parse gets a tree of its own.
void add_list_options(ArgumentParser& list) {
    list.add_argument({"--columns"}, {.help = "Columns", .nargs = "*"});
    list.add_argument({"--ids"}, {.help = "Ids", .nargs = "+"});
    list.add_argument({"--sort-by"}, {.default_ = "", .help = "Sort order"});
    list.add_argument({"--reverse"}, {.action = Action::StoreTrue, .help = "Reverse"});
    // The dest is named for the positive sense: "cache" is true when the option is absent and
    // false when it is given.
    list.add_argument({"--no-cache"}, {.action = Action::StoreFalse, .help = "No cache", .dest = "cache"});
    list.add_argument({"--format"}, {.default_ = "pretty", .help = "Format", .choices = {"pretty", "json"}});
    // A number sets both limits: fewer than 2 items and more than 2 items are both errors, counted
    // over all occurrences of the option.
    list.add_argument({"--pair"}, {.help = "Pair", .nargs = 2});
    // There is no default, so without --mode the dest is declared but holds no value; with it the
    // dest holds 7.
    list.add_argument({"--mode"}, {.action = Action::StoreConst, .help = "Mode", .const_ = 7});
}

// How many times the options of "pdisk list" were declared later.
int g_later_list_declarations = 0;

// Has to be a plain function, because declare_options_later takes a function pointer and a
// capturing lambda does not convert to one. That is also why the count is kept in a global.
void add_list_options_later(ArgumentParser& list) {
    ++g_later_list_declarations;
    add_list_options(list);
}

// With `later`, "pdisk list" declares its options when first read, as the
// program's commands do.
std::unique_ptr<ArgumentParser> make_tree(bool later = false) {
    // Held by pointer because ArgumentParser can be neither copied nor moved.
    auto root = std::make_unique<ArgumentParser>("vantel", "Test tool");
    root->add_argument({"--verbose", "-v"}, {.action = Action::StoreTrue, .help = "Be verbose"});
    root->add_argument({"--quiet", "-q"}, {.action = Action::StoreTrue, .help = "Be quiet"});
    // Required at the root, so a word list that is meant to parse fully has to include an
    // endpoint; this is why the tests pass "-e h" before the command word.
    root->add_argument({"--endpoint", "-e"}, {.action = Action::Append, .required = true, .help = "Endpoint"});
    root->add_argument({"--port"}, {.type = Conversion::Integer, .default_ = 2135, .help = "Port"});
    Subparsers& top = root->add_subparsers("", "global_command", true);
    ArgumentParser& pdisk = top.add_parser("pdisk");
    Subparsers& pdisk_commands = pdisk.add_subparsers("", "pdisk_command", true);
    ArgumentParser& list = pdisk_commands.add_parser("list", {}, "List pdisks", "List pdisks");
    if (later) {
        list.declare_options_later(add_list_options_later);
    } else {
        add_list_options(list);
    }
    // Has no options of its own. It gives the tests a sibling command that can run without
    // touching the options of "list".
    pdisk_commands.add_parser("set", {}, "Set pdisk properties", "Set pdisk properties");
    return root;
}

// Fixture for tests on the shared tree. Its helpers build a new tree on every call, so one test
// may parse several times without values of one run counting as already assigned in the next.
class ParserTest : public ::testing::Test {
protected:
    ParserTest() : columns_("80") {}

    // Parses the words and expects a normal return.
    ParsedArgs parse_ok(const std::vector<std::string>& words) {
        // Declared outside the lambda so that the result outlives the capture. If the parse ends
        // the process, the assignment never happens and args stays default-constructed; the failed
        // expectation then prints the captured error text.
        ParsedArgs args;
        auto root = make_tree();
        const Captured c = capture([&] { args = root->parse_args(words); });
        EXPECT_FALSE(c.exit_status) << c.err;
        return args;
    }

    // Parses the words and expects an argument error; returns its message
    // (the line after the usage line).
    std::string parse_error(const std::vector<std::string>& words) {
        auto root = make_tree();
        const Captured c = capture([&] { root->parse_args(words); });
        EXPECT_EQ(c.exit_status, 1);
        // The help hint goes to standard output while usage and message go to standard error, so
        // the two streams are checked separately.
        EXPECT_NE(c.out.find("To see more info run '"), std::string::npos);
        const std::size_t first = c.err.find('\n');
        // Drops the usage line and the final newline. For "u\nmsg\n" the size is 6 and first is 1,
        // so 6 - 1 - 2 = 3 characters are taken from index 2, giving "msg".
        return first == std::string::npos ? c.err : c.err.substr(first + 1, c.err.size() - first - 2);
    }

    // Checks nothing itself, for tests that compare the status and both streams in full.
    Captured parse(const std::vector<std::string>& words) {
        auto root = make_tree();
        return capture([&] { root->parse_args(words); });
    }

    // A member, not a local of the constructor, so that it lives through the whole test body and
    // is undone when the fixture is destroyed.
    ScopedColumns columns_;
};

std::vector<std::string> list_of(const ParsedArgs& args, const std::string& dest) {
    return args.get_string_list(dest);
}

// Options declared on first use give the same results, help pages and
// errors as options declared at once; a run of another command never
// declares them.
TEST_F(ParserTest, OptionsDeclaredLaterBehaveAsDeclaredAtOnce) {
    struct Case {
        std::vector<std::string> words;
        int declarations;
    };
    // The count is 1 as soon as "list" is the parser in scope, even if the run ends in help or an
    // error. It is 0 when the run stops at another command, at the help of the parent, or at the
    // unknown word "lost".
    const std::vector<Case> cases = {
        {{"-e", "h", "pdisk", "list", "--columns", "A", "B", "--format=json", "--pair", "1", "2", "--mode"}, 1},
        {{"-e", "h", "pdisk", "list", "--help"}, 1},
        {{"-e", "h", "pdisk", "list", "--format", "xml"}, 1},
        {{"-e", "h", "pdisk", "list", "--unknown"}, 1},
        {{"-e", "h", "pdisk", "list", "--pair", "1"}, 1},
        {{"-e", "h", "pdisk", "set"}, 0},
        {{"-e", "h", "pdisk", "--help"}, 0},
        {{"-e", "h", "pdisk", "lost"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        auto at_once = make_tree();
        auto later = make_tree(true);
        // Reset after both trees are built, so only declarations made while parsing are counted.
        // The tree built at once calls add_list_options directly and does not touch the counter.
        g_later_list_declarations = 0;
        ParsedArgs expected, got;
        const Captured expected_run = capture([&] { expected = at_once->parse_args(c.words); });
        const Captured got_run = capture([&] { got = later->parse_args(c.words); });
        EXPECT_EQ(g_later_list_declarations, c.declarations);
        EXPECT_EQ(got_run.exit_status, expected_run.exit_status);
        EXPECT_EQ(got_run.out, expected_run.out);
        EXPECT_EQ(got_run.err, expected_run.err);
        // When a run ends with help or an error, both results are still default-constructed, so
        // this comparison has weight for the runs that return normally.
        EXPECT_TRUE(got.attributes() == expected.attributes());
        // Agreement between the two trees would also hold if both were wrong in the same way, so
        // one case is checked against known values too.
        if (std::find(c.words.begin(), c.words.end(), "--columns") != c.words.end()) {
            EXPECT_EQ(got.get_string_list("columns"), (std::vector<std::string>{"A", "B"}));
        }
    }
}

TEST_F(ParserTest, AbsentValuesTakeTheirDeclaredForms) {
    const ParsedArgs args = parse_ok({"-e", "h", "pdisk", "list"});
    EXPECT_FALSE(args.get_bool("verbose"));
    EXPECT_EQ(args.get_int("port"), 2135);
    EXPECT_EQ(args.get_string("sort_by"), "");
    EXPECT_EQ(args.get_string("format"), "pretty");
    EXPECT_TRUE(args.get_bool("cache"));  // store_false is true when absent
    EXPECT_FALSE(args.has("columns"));    // lists are absent, never empty
    // contains tells whether the dest belongs to the parsers that were run, has whether it holds a
    // value. An absent list is therefore contained but not had.
    EXPECT_TRUE(args.contains("columns"));
    EXPECT_FALSE(args.has("mode"));  // store_const without a default
    EXPECT_EQ(args.get_string("global_command"), "pdisk");
    EXPECT_EQ(args.get_string("pdisk_command"), "list");
    EXPECT_EQ(list_of(args, "endpoint"), std::vector<std::string>{"h"});
}

TEST_F(ParserTest, GivenValuesAreConvertedAndStored) {
    const ParsedArgs args =
        parse_ok({"-e", "h1", "--endpoint", "h2", "--port= 1_000 ", "pdisk", "list", "--no-cache", "--mode"});
    EXPECT_EQ(list_of(args, "endpoint"), (std::vector<std::string>{"h1", "h2"}));
    // The text after "=" is " 1_000 ", blanks included; the conversion ignores the outer blanks
    // and the single underscore and yields 1000.
    EXPECT_EQ(args.get_int("port"), 1000);
    EXPECT_FALSE(args.get_bool("cache"));
    EXPECT_EQ(args.get_int("mode"), 7);
}

// Only dests on the path from the root to the chosen command are published: "set" was run, so
// those of "list" are missing altogether, while the root's "verbose" is there even though it was
// not given.
TEST_F(ParserTest, SiblingCommandDestsAreNotAttributes) {
    const ParsedArgs args = parse_ok({"-e", "h", "pdisk", "set"});
    EXPECT_FALSE(args.contains("columns"));
    EXPECT_FALSE(args.contains("format"));
    EXPECT_TRUE(args.contains("verbose"));
}

TEST_F(ParserTest, ListsAccumulateOverOccurrences) {
    const ParsedArgs args = parse_ok({"-e", "h", "pdisk", "list", "--columns", "a", "b", "--columns", "c"});
    EXPECT_EQ(list_of(args, "columns"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ParserTest, ListStopsAtTheNextOption) {
    // A word that looks like an option ends the list and is then handled as an option itself, so
    // --columns receives no items and --reverse is still set.
    const ParsedArgs args = parse_ok({"-e", "h", "pdisk", "list", "--columns", "--reverse"});
    EXPECT_FALSE(args.has("columns"));
    EXPECT_TRUE(args.get_bool("reverse"));
    // A "+" list followed directly by an option stays absent without an error.
    const ParsedArgs plus = parse_ok({"-e", "h", "pdisk", "list", "--ids", "--reverse"});
    EXPECT_FALSE(plus.has("ids"));
}

TEST_F(ParserTest, SingleValueTakesTheNextWordWhateverItIs) {
    // Unlike a list, an option with one value does not look at the form of the next word.
    // "--reverse" becomes the sort order and is used up, so the flag stays false.
    const ParsedArgs args = parse_ok({"-e", "h", "pdisk", "list", "--sort-by", "--reverse"});
    EXPECT_EQ(args.get_string("sort_by"), "--reverse");
    EXPECT_FALSE(args.get_bool("reverse"));
    const ParsedArgs dash = parse_ok({"-e", "h", "pdisk", "list", "--sort-by", "-"});
    EXPECT_EQ(dash.get_string("sort_by"), "-");
}

TEST_F(ParserTest, EqualsValueIsOneItem) {
    const ParsedArgs args = parse_ok({"-e", "h", "pdisk", "list", "--format=json", "--columns=a"});
    EXPECT_EQ(args.get_string("format"), "json");
    EXPECT_EQ(list_of(args, "columns"), (std::vector<std::string>{"a"}));
    // "b" followed the "=" item as a free word: the command has no room for it.
    EXPECT_EQ(parse_error({"-e", "h", "pdisk", "list", "--columns=a", "b"}), "Unexpected free arg b");
}

TEST_F(ParserTest, ShortOptionClusters) {
    // The rest of the word after an option that takes a value is that value, so no blank is
    // needed.
    const ParsedArgs glued = parse_ok({"-eHOST", "pdisk", "list"});
    EXPECT_EQ(list_of(glued, "endpoint"), std::vector<std::string>{"HOST"});
    // The flags v and q take nothing, so reading goes on to e; the word ends there, and e takes
    // the next word.
    const ParsedArgs cluster = parse_ok({"-vqe", "HOST", "pdisk", "list"});
    EXPECT_TRUE(cluster.get_bool("verbose"));
    EXPECT_TRUE(cluster.get_bool("quiet"));
    EXPECT_EQ(list_of(cluster, "endpoint"), std::vector<std::string>{"HOST"});
    // "=" separates a value only after a long name. In a short cluster it is part of the value, so
    // e receives "=x" and not "x".
    const ParsedArgs value_rest = parse_ok({"-ve=x", "pdisk", "list"});
    EXPECT_EQ(list_of(value_rest, "endpoint"), std::vector<std::string>{"=x"});
}

TEST_F(ParserTest, ListCountLimits) {
    const ParsedArgs args = parse_ok({"-e", "h", "pdisk", "list", "--pair", "a", "b"});
    EXPECT_EQ(list_of(args, "pair"), (std::vector<std::string>{"a", "b"}));
    // The third word is not left over as a free argument: the list still claims it and fails
    // because it already holds 2 items.
    EXPECT_EQ(parse_error({"-e", "h", "pdisk", "list", "--pair", "a", "b", "c"}),
              "Value pair already riched max item count");
    // The lower limit can't be judged while items may still arrive, since a later --pair adds to
    // the same list.
    EXPECT_EQ(parse_error({"-e", "h", "pdisk", "list", "--pair", "a"}),
              "Value pair is expected minimum 2 items, but gotten only 1");
    // Repeated occurrences fill the same list.
    EXPECT_EQ(parse_error({"-e", "h", "pdisk", "list", "--pair", "a", "--pair", "b", "--pair", "c"}),
              "Value pair already riched max item count");
}

TEST_F(ParserTest, ErrorMessages) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    // A run stops at its first error, so the order of checks matters here. Errors in a word come
    // before missing required values: "-v -v" reports the repeated flag although endpoint and
    // command are missing too. An empty line lacks both and reports endpoint. "-vz" accepts v and
    // names only z. "--format=" gives an empty text, which is still a value and fails the choices,
    // leaving two blanks in the message. "-e" after "list" is unknown because options are looked
    // up in the parser in scope, not in its parents.
    const std::vector<Case> cases{
        {{}, "Value endpoint is required"},
        {{"-e", "h"}, "Value global_command is required"},
        {{"-e", "h", "pdisk"}, "Value pdisk_command is required"},
        {{"-e", "h", "disk"}, "Unexpected value disk for global_command, it should be one of the next values: pdisk"},
        {{"-v", "-v"}, "Value verbose already assigned by True, unexpected new value True"},
        {{"--port", "1", "--port", "2"}, "Value port already assigned by 1, unexpected new value 2"},
        {{"--port", "x1"}, "Can't convert value x1 to type integer for port"},
        {{"--port", "1__0"}, "Can't convert value 1__0 to type integer for port"},
        {{"--port", "_1"}, "Can't convert value _1 to type integer for port"},
        {{"--port", "99999999999999999999"}, "Can't convert value 99999999999999999999 to type integer for port"},
        {{"--verbose=1"}, "Unexpected value 1 for option --verbose"},
        {{"--"}, "Unknown options --"},
        {{"-"}, "Unknown options -"},
        {{"-vz"}, "Unknown options -z"},
        {{"-e", "h", "pdisk", "list", "--format", "xml"},
         "Unexpected value xml for format, it should be one of the next values: pretty, json"},
        {{"-e", "h", "pdisk", "list", "--format="},
         "Unexpected value  for format, it should be one of the next values: pretty, json"},
        {{"-e", "h", "pdisk", "list", "x"}, "Unexpected free arg x"},
        {{"-e", "h", "pdisk", "list", "-e", "h"}, "Unknown options -e"},
        {{"--port"}, "Option --port expects a value, but the command line ended"},
        {{"-e"}, "Option -e expects a value, but the command line ended"},
        {{"-e", "h", "pdisk", "list", "--ids"}, "Option --ids expects a value, but the command line ended"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(c.words), c.message) << ::testing::PrintToString(c.words);
    }
}

TEST_F(ParserTest, ErrorReportNamesTheParserInScope) {
    const Captured c = parse({"-e", "h", "pdisk", "list", "--bogus"});
    EXPECT_EQ(c.exit_status, 1);
    // The usage line of an error has no "Usage: " in front, unlike the first line of a help page.
    // pdisk declares no options, so no options placeholder follows it.
    EXPECT_EQ(c.err, "vantel [global options ...] pdisk list [list options ...]\nUnknown options --bogus\n");
    EXPECT_EQ(c.out, "To see more info run 'vantel pdisk list --help'\n");
}

TEST_F(ParserTest, HelpEndsTheParseWithStatusZero) {
    // Help takes effect as soon as its word is reached: neither the missing endpoint nor the
    // unknown --bogus after it is reported.
    const Captured c = parse({"pdisk", "list", "--help", "--bogus"});
    EXPECT_EQ(c.exit_status, 0);
    EXPECT_EQ(c.out.substr(0, c.out.find('\n')), "Usage: vantel [global options ...] pdisk list [list options ...]");
    EXPECT_EQ(c.err, "");
}

TEST(ParserDeclaration, DestRedeclaredDifferentlyIsAnInternalError) {
    ArgumentParser parser{"tool"};
    parser.add_argument({"--enable"}, {.action = Action::StoreConst, .const_ = true, .dest = "x"});
    parser.add_argument({"--disable"}, {.action = Action::StoreConst, .const_ = false, .dest = "x"});
    // The first two options describe x alike, since their constants belong to the options and not
    // to the dest. --x has the dest x by default but asks for Integer, and this conflict ends the
    // process at the declaration, before any parse.
    const Captured c = capture([&] { parser.add_argument({"--x"}, {.type = Conversion::Integer}); });
    EXPECT_EQ(c.exit_status, 1);
    EXPECT_EQ(c.err, "INTERNAL ERROR: Destination x was described twice with different parameters\n");
}

TEST(ParserDeclaration, ConstPairSharesOneDest) {
    ScopedColumns columns("80");
    auto make = [] {
        auto parser = std::make_unique<ArgumentParser>("tool");
        parser->add_argument({"--enable-self-heal"},
                             {.action = Action::StoreConst, .const_ = true, .dest = "self_heal"});
        parser->add_argument({"--disable-self-heal"},
                             {.action = Action::StoreConst, .const_ = false, .dest = "self_heal"});
        return parser;
    };
    ParsedArgs args;
    auto first = make();
    EXPECT_FALSE(capture([&] { args = first->parse_args({"--disable-self-heal"}); }).exit_status);
    EXPECT_FALSE(args.get_bool("self_heal"));
    auto second = make();
    // Both options write the same single-valued dest, so the second is refused just like a
    // repeated flag; the last one does not win.
    const Captured c = capture([&] { second->parse_args({"--enable-self-heal", "--disable-self-heal"}); });
    EXPECT_EQ(c.exit_status, 1);
    EXPECT_EQ(c.err, "tool [global options ...]\nValue self_heal already assigned by True, unexpected new value False\n");
}

TEST(ParserDeclaration, MetavarAndDestDefaults) {
    ArgumentParser parser{"tool"};
    // The reference stays valid when the next option is added, because the parser holds its
    // arguments by pointer and a growing vector does not move them.
    const Argument& sort = parser.add_argument({"--sort-by"});
    const Argument& a = parser.add_argument({"-a", "--aggregate"}, {.choices = {"x", "y"}});
    EXPECT_EQ(sort.meta().name, "sort-by");
    EXPECT_EQ(sort.holder()->meta().name, "sort_by");
    EXPECT_FALSE(sort.meta().metavar);
    EXPECT_EQ(a.meta().name, "a");
    // The first name in the declaration is the primary one and goes to the end of the aliases; the
    // others keep their place in front. Here "-a" is primary, so the dashless name is "a".
    EXPECT_EQ(a.meta().aliases, (std::vector<std::string>{"--aggregate", "-a"}));
    // Without a metavar of its own an option shows its choices; an option with neither, such as
    // --sort-by, leaves metavar unset.
    EXPECT_EQ(*a.meta().metavar, "{x,y}");
}

TEST(ParserOptionalNargs, StoresConstOnlyAtTheEndOfTheLine) {
    ScopedColumns columns("80");
    auto make = [] {
        auto parser = std::make_unique<ArgumentParser>("tool");
        parser->add_argument({"--level"}, {.nargs = "?", .const_ = "auto"});
        parser->add_argument({"--flag"}, {.action = Action::StoreTrue});
        return parser;
    };
    ParsedArgs args;
    auto p1 = make();
    EXPECT_FALSE(capture([&] { args = p1->parse_args({"--level"}); }).exit_status);
    EXPECT_EQ(args.get_string("level"), "auto");
    auto p2 = make();
    EXPECT_FALSE(capture([&] { args = p2->parse_args({"--level", "high"}); }).exit_status);
    EXPECT_EQ(args.get_string("level"), "high");
    // Followed by an option it takes nothing and stays absent.
    auto p3 = make();
    EXPECT_FALSE(capture([&] { args = p3->parse_args({"--level", "--flag"}); }).exit_status);
    EXPECT_FALSE(args.has("level"));
    // It takes following words like a list, but holds one value.
    auto p4 = make();
    const Captured c = capture([&] { p4->parse_args({"--level", "a", "b"}); });
    EXPECT_EQ(c.exit_status, 1);
    EXPECT_NE(c.err.find("Value level already assigned by a, unexpected new value b"), std::string::npos);
}

TEST(ParserExclusiveGroups, CheckedAfterTheGroupOptions) {
    ScopedColumns columns("80");
    // The parser is local to this lambda and is gone when the caller looks at the result, so the
    // values are handed out through args. Runs that only check an error pass nothing.
    auto parse = [](const std::vector<std::string>& words, ParsedArgs* args = nullptr) {
        ArgumentParser parser{"tool"};
        OptionGroup& group = parser.add_argument_group("Checks");
        MutuallyExclusiveGroup& exclusive = group.add_mutually_exclusive_group(true);
        exclusive.add_argument({"--a"}, {.action = Action::StoreTrue});
        exclusive.add_argument({"--b"}, {.action = Action::StoreTrue});
        exclusive.add_argument({"--c"}, {.action = Action::StoreTrue});
        group.add_argument({"--need"}, {.required = true});
        // The options of an exclusive group belong to its option group.
        EXPECT_EQ(group.option_names(), (std::vector<std::string>{"--a", "--b", "--c", "--need"}));
        return capture([&] {
            ParsedArgs result = parser.parse_args(words);
            if (args) {
                *args = result;
            }
        });
    };
    // Nothing is given, so both --need and the exclusive group are unsatisfied. The missing value
    // is reported first, although --need was declared last.
    EXPECT_NE(parse({}).err.find("Value need is required"), std::string::npos);
    EXPECT_NE(parse({"--need", "x"}).err.find("Expected one of the next options: --a,--b,--c"), std::string::npos);
    // The message lists the options in the order of declaration, --a before --c, not in the order
    // typed.
    EXPECT_NE(parse({"--need", "x", "--c", "--a"}).err.find("Presented mutually exclusive options: --a,--c"),
              std::string::npos);
    ParsedArgs args;
    EXPECT_FALSE(parse({"--b", "--need", "x"}, &args).exit_status);
    EXPECT_TRUE(args.get_bool("b"));
}

TEST(ParserConversions, FilesAreOpenedWhileParsing) {
    ScopedColumns columns("80");
    const std::string path = ::testing::TempDir() + "/arg_parser_token";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream(path) << "secret\n";
    const std::string out_path = ::testing::TempDir() + "/arg_parser_out.bin";
    // Removes what an earlier run may have left; otherwise the later check that the path does not
    // exist yet could fail.
    std::remove(out_path.c_str());
    ArgumentParser parser{"tool"};
    parser.add_argument({"--token-file"}, {.type = Conversion::ReadTextFile});
    parser.add_argument({"--output"}, {.type = Conversion::WriteBinaryFile});
    ParsedArgs args;
    EXPECT_FALSE(capture([&] { args = parser.parse_args({"--token-file", path, "--output", out_path}); }).exit_status);
    char line[16] = {};
    ASSERT_NE(std::fgets(line, sizeof line, args.get_file("token_file").get()), nullptr);
    // fgets keeps the newline, so it is part of the expected text.
    EXPECT_STREQ(line, "secret\n");
    // The output is written beside its path and takes the path at finish().
    const FileArg& output = args.get_file("output");
    EXPECT_FALSE(std::ifstream(out_path).good());
    std::fputs("records", output.get());
    // Until this call the written bytes are only in the file beside the path, so a reader of
    // out_path finds nothing.
    output.finish();
    std::string written;
    std::getline(std::ifstream(out_path), written);
    EXPECT_EQ(written, "records");
    EXPECT_EQ(convert_value(Conversion::WriteBinaryFile, "-")->to_text(), "-");
    // "-" yields the process's own stdout stream, while its text form remains "-".
    EXPECT_EQ(std::get<FileArg>(convert_value(Conversion::WriteBinaryFile, "-")->data).get(), stdout);
}

TEST(ParserConversions, WholeNumbers) {
    EXPECT_EQ(parse_whole_number("42"), 42);
    EXPECT_EQ(parse_whole_number(" -7 "), -7);
    EXPECT_EQ(parse_whole_number("+1_000_000"), 1000000);
    // The lowest value has a magnitude one above INT64_MAX, so it can't be read as a positive
    // number and then negated; the same digits without the sign are among the rejected texts
    // below.
    EXPECT_EQ(parse_whole_number("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parse_whole_number("9223372036854775807"), INT64_MAX);
    // An underscore has to stand between two digits, which rules out "1_", "_1" and "1__2". Blanks
    // are allowed around the number but not inside it, and a sign needs digits after it.
    for (const char* bad : {"", " ", "-", "1_", "1__2", "_1", "1.5", "0x10", "9223372036854775808", "1 2"}) {
        EXPECT_FALSE(parse_whole_number(bad)) << bad;
    }
}

TEST(ParserPositionals, FillInOrderBeforeTheCommandWord) {
    ScopedColumns columns("80");
    auto parse = [](const std::vector<std::string>& words, ParsedArgs* args = nullptr) {
        ArgumentParser parser{"tool"};
        parser.add_argument({"value"}, {.choices = {"true", "false"}});
        return capture([&] {
            ParsedArgs result = parser.parse_args(words);
            if (args) {
                *args = result;
            }
        });
    };
    ParsedArgs args;
    EXPECT_FALSE(parse({"true"}, &args).exit_status);
    EXPECT_EQ(args.get_string("value"), "true");
    // The parser has one positional, which "true" fills. "false" is a valid choice, but no
    // positional is left to take it, so it is reported as a free argument.
    EXPECT_NE(parse({"true", "false"}).err.find("Unexpected free arg false"), std::string::npos);
}

}  // namespace
}  // namespace vantel
