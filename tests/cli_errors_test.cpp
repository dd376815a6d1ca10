// Argument errors of the built tool: usage line and message on standard
// error, the hint on standard output, status 1, and nothing else.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/cli_support.h"

namespace vantel::testing {
namespace {

// Starts the built tool with wrong arguments and compares its exit status, standard error and
// standard output in full with the expected texts. A table of cases feeds one parameterized test:
// each row gives the words to pass and the texts expected back, and the test runs one process for
// it through run_vantel. The usage and hint constants are shared by several rows. Separate tests
// cover the wrapping of the usage line, the program name and the bytes of the built binary, which
// is read as a file there and not run.
const std::string ROOT_USAGE = "vantel [global options ...] <global_command>";
// Hints carry their own newline because they are compared as the whole of standard output. The
// usage constants have none: the test joins usage and message and adds both newlines itself.
const std::string ROOT_HINT = "To see more info run 'vantel --help'\n";
const std::string PDISK_LIST_USAGE = "vantel [global options ...] pdisk list [list options ...]";
const std::string PDISK_LIST_HINT = "To see more info run 'vantel pdisk list --help'\n";
const std::string PDISK_SET_USAGE = "vantel [global options ...] pdisk set [set options ...]";
const std::string PDISK_SET_HINT = "To see more info run 'vantel pdisk set --help'\n";
const std::string CLUSTER_SET_USAGE = "vantel [global options ...] cluster set [set options ...]";
const std::string CLUSTER_SET_HINT = "To see more info run 'vantel cluster set --help'\n";

// Rows are filled by position in error_cases, so the member order must stay in step with the
// braces there. All members but args are strings, so two swapped ones still compile and only show
// up as failing cases.
struct ErrorCase {
    // Used as the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    std::string name;
    std::vector<std::string> args;
    // Usage of the parser that reports the error, which need not be the command typed: "group add
    // --groups 1 --pool-name p" expects the root usage, since the endpoint is missing there.
    std::string usage;
    // Errors about a value name its destination, as in grpc_port for --grpc-port. Errors about an
    // option name the option itself without its value, so "--bogus=1" is reported as --bogus and
    // the x of "-vx" as -x.
    std::string message;
    std::string hint;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when it describes a
// parameter; otherwise it would fall back to dumping the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
    return out << c.name;
}

class ArgumentErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ArgumentErrorTest, ReportsUsageMessageAndHint) {
    const ErrorCase& c = GetParam();
    const ProcessResult result = run_vantel(c.args);
    EXPECT_EQ(result.exit_status, 1);
    // Compared whole, so an extra warning or a second message fails the case. There is no "Usage:
    // " prefix here, unlike the first line of a help page.
    EXPECT_EQ(result.stderr_text, c.usage + "\n" + c.message + "\n");
    EXPECT_EQ(result.stdout_text, c.hint);
}

// Several rows pin which error wins when more than one applies. NoWords lacks both endpoint and
// command and reports the endpoint; once that is given, NoCommand reports the command. "--bogus=1"
// alone lacks both as well, yet only the unknown option is reported.
std::vector<ErrorCase> error_cases() {
    const std::vector<std::string> e{"-e", "host"};
    // Puts "-e host" before the given words, so that a missing endpoint cannot be the error a row
    // runs into: {"pdisk", "foo"} becomes -e host pdisk foo.
    auto with_endpoint = [&](std::vector<std::string> rest) {
        std::vector<std::string> args = e;
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    // Repetition has different outcomes. "--grpc-port 1 --grpc-port 2" fails because the second
    // value finds one already assigned, while "--group-ids 1 --group-ids x" may repeat and fails
    // only on converting x. --enable-self-heal and --disable-self-heal clash as two values of
    // self_heal, but --enable-self-heal with --enable-donor-mode is caught as an exclusive pair.
    return {
        {"NoWords", {}, ROOT_USAGE, "Value endpoint is required", ROOT_HINT},
        {"NoCommand", e, ROOT_USAGE, "Value global_command is required", ROOT_HINT},
        {"GroupWithoutCommand", with_endpoint({"pdisk"}), "vantel [global options ...] pdisk <subcommand>",
         "Value pdisk_command is required", "To see more info run 'vantel pdisk --help'\n"},
        {"NestedGroupWithoutCommand", with_endpoint({"group", "show"}),
         "vantel [global options ...] group show <subcommand>", "Value group_show_command is required",
         "To see more info run 'vantel group show --help'\n"},
        {"UnknownCommand", with_endpoint({"foo"}), ROOT_USAGE,
         "Unexpected value foo for global_command, it should be one of the next values: device, pdisk, vdisk, "
         "group, pool, box, node, cluster",
         ROOT_HINT},
        {"UnknownSubcommand", with_endpoint({"pdisk", "foo"}), "vantel [global options ...] pdisk <subcommand>",
         "Unexpected value foo for pdisk_command, it should be one of the next values: add-by-serial, "
         "remove-by-serial, set, list",
         "To see more info run 'vantel pdisk --help'\n"},
        // Everything after a command word belongs to that command's parser.
        {"GlobalOptionAfterCommand", {"pdisk", "list", "-e", "host"}, PDISK_LIST_USAGE, "Unknown options -e",
         PDISK_LIST_HINT},
        {"GlobalFlagAfterCommand", with_endpoint({"pdisk", "list", "--verbose"}), PDISK_LIST_USAGE,
         "Unknown options --verbose", PDISK_LIST_HINT},
        {"UnknownLongOption", {"--bogus=1"}, ROOT_USAGE, "Unknown options --bogus", ROOT_HINT},
        {"DoubleDash", {"--"}, ROOT_USAGE, "Unknown options --", ROOT_HINT},
        {"LoneDash", {"-"}, ROOT_USAGE, "Unknown options -", ROOT_HINT},
        {"UnknownShortInCluster", {"-vx"}, ROOT_USAGE, "Unknown options -x", ROOT_HINT},
        {"FlagTwice", {"-v", "-v"}, ROOT_USAGE, "Value verbose already assigned by True, unexpected new value True",
         ROOT_HINT},
        {"FlagTwiceInCluster", {"-vqv"}, ROOT_USAGE,
         "Value verbose already assigned by True, unexpected new value True", ROOT_HINT},
        {"FlagWithValue", {"--verbose=1"}, ROOT_USAGE, "Unexpected value 1 for option --verbose", ROOT_HINT},
        {"IntegerConversion", {"--grpc-port", "abc"}, ROOT_USAGE,
         "Can't convert value abc to type integer for grpc_port", ROOT_HINT},
        {"IntegerWithDoubleUnderscore", {"--mon-port=87__65"}, ROOT_USAGE,
         "Can't convert value 87__65 to type integer for mon_port", ROOT_HINT},
        {"SingleValueTwice", {"--grpc-port", "1", "--grpc-port", "2"}, ROOT_USAGE,
         "Value grpc_port already assigned by 1, unexpected new value 2", ROOT_HINT},
        {"ChoiceOfGlobalOption", {"--mon-protocol", "ftp"}, ROOT_USAGE,
         "Unexpected value ftp for mon_protocol, it should be one of the next values: http, https", ROOT_HINT},
        {"UnreadableTokenFile", {"--token-file", "/nonexistent/token"}, ROOT_USAGE,
         "Can't convert value /nonexistent/token to type file for token_file", ROOT_HINT},
        {"ValueOptionLastWord", {"-e"}, ROOT_USAGE, "Option -e expects a value, but the command line ended",
         ROOT_HINT},
        {"LongValueOptionLastWord", with_endpoint({"--http-timeout"}), ROOT_USAGE,
         "Option --http-timeout expects a value, but the command line ended", ROOT_HINT},
        {"ChoicesChecked", with_endpoint({"pdisk", "list", "--format", "xml"}), PDISK_LIST_USAGE,
         "Unexpected value xml for format, it should be one of the next values: pretty, json, tsv, csv",
         PDISK_LIST_HINT},
        {"EmptyValueAfterEquals", with_endpoint({"pdisk", "list", "--format="}), PDISK_LIST_USAGE,
         "Unexpected value  for format, it should be one of the next values: pretty, json, tsv, csv",
         PDISK_LIST_HINT},
        {"StrayFreeWord", with_endpoint({"pdisk", "list", "x"}), PDISK_LIST_USAGE, "Unexpected free arg x",
         PDISK_LIST_HINT},
        {"ListOptionLastWord", with_endpoint({"pdisk", "set", "--status", "ACTIVE", "--pdisk-ids"}),
         PDISK_SET_USAGE, "Option --pdisk-ids expects a value, but the command line ended", PDISK_SET_HINT},
        // A "+" list followed directly by an option stays absent; here it is required.
        {"EmptyRequiredList", with_endpoint({"pdisk", "set", "--pdisk-ids", "--status", "ACTIVE"}),
         PDISK_SET_USAGE, "Value pdisk_ids is required", PDISK_SET_HINT},
        {"RequiredExclusiveGroup", with_endpoint({"pdisk", "set", "--pdisk-ids", "[1:1]"}), PDISK_SET_USAGE,
         "Expected one of the next options: --status,--decommit-status", PDISK_SET_HINT},
        {"ExclusiveOptions",
         with_endpoint({"pdisk", "set", "--pdisk-ids", "[1:1]", "--status", "ACTIVE", "--decommit-status",
                        "DECOMMIT_NONE"}),
         PDISK_SET_USAGE, "Presented mutually exclusive options: --status,--decommit-status", PDISK_SET_HINT},
        {"ConstPairOnOneDest", with_endpoint({"cluster", "set", "--enable-self-heal", "--disable-self-heal"}),
         CLUSTER_SET_USAGE, "Value self_heal already assigned by True, unexpected new value False",
         CLUSTER_SET_HINT},
        {"TwoSettingsAtOnce", with_endpoint({"cluster", "set", "--enable-self-heal", "--enable-donor-mode"}),
         CLUSTER_SET_USAGE, "Presented mutually exclusive options: --enable-self-heal,--enable-donor-mode",
         CLUSTER_SET_HINT},
        {"NoSetting", with_endpoint({"cluster", "set"}), CLUSTER_SET_USAGE,
         "Expected one of the next options: --default-max-slots,--enable-self-heal,--disable-self-heal,"
         "--enable-donor-mode,--disable-donor-mode,--scrub-periodicity,--pdisk-space-margin-promille,"
         "--group-reserve-min,--group-reserve-part-ppm,--max-scrubbed-disks-at-once,--pdisk-space-color-border,"
         "--disk-management-mode,--enable-self-heal-local-policy,--disable-self-heal-local-policy",
         CLUSTER_SET_HINT},
        {"AppendListConversion",
         with_endpoint({"group", "check", "--failure-model", "--group-ids", "1", "--group-ids", "x"}),
         "vantel [global options ...] group check [check options ...]",
         "Can't convert value x to type integer for group_ids",
         "To see more info run 'vantel group check --help'\n"},
        {"RequiredSingleValue", with_endpoint({"group", "add", "--groups", "1"}),
         "vantel [global options ...] group add [add options ...]", "Value pool_name is required",
         "To see more info run 'vantel group add --help'\n"},
        {"PositionalChoices", with_endpoint({"vdisk", "set-read-only", "--vdisk-id", "x", "maybe"}),
         "vantel [global options ...] vdisk set-read-only [set-read-only options ...]",
         "Unexpected value maybe for value, it should be one of the next values: true, false",
         "To see more info run 'vantel vdisk set-read-only --help'\n"},
        {"PositionalFilled", with_endpoint({"vdisk", "set-read-only", "--vdisk-id", "x", "true", "false"}),
         "vantel [global options ...] vdisk set-read-only [set-read-only options ...]",
         "Unexpected free arg false", "To see more info run 'vantel vdisk set-read-only --help'\n"},
        // The innermost command is checked first, then the root.
        {"CommandCheckedBeforeRoot", {"group", "add", "--groups", "1"},
         "vantel [global options ...] group add [add options ...]", "Value pool_name is required",
         "To see more info run 'vantel group add --help'\n"},
        {"RootCheckedAfterCommand", {"group", "add", "--groups", "1", "--pool-name", "p"}, ROOT_USAGE,
         "Value endpoint is required", ROOT_HINT},
    };
}

// Without the name generator GoogleTest would number the cases, and a row inserted in the middle
// would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, ArgumentErrorTest, ::testing::ValuesIn(error_cases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

TEST(ArgumentErrors, LongUsageLineWrapsOnStandardError) {
    const ProcessResult result =
        run_vantel({"-e", "h", "group", "show", "storage-efficiency", "--aggregate", "pool"}, {{"COLUMNS", "40"}});
    EXPECT_EQ(result.exit_status, 1);
    // Lines break after a space, which stays at the end of the line: the first two lines are 39
    // characters each with it, and the next word would pass 40. Only the usage wraps; the message
    // below stays on one line although it is far longer than 40.
    EXPECT_EQ(result.stderr_text,
              "vantel [global options ...] group show \n"
              "storage-efficiency [storage-efficiency \n"
              "options ...]\n"
              "Unexpected value pool for aggregate, it should be one of the next values: group\n");
    // The hint is 66 characters long and is not wrapped at 40 columns either.
    EXPECT_EQ(result.stdout_text, "To see more info run 'vantel group show storage-efficiency --help'\n");
}

TEST(ArgumentErrors, ProgramNameIsTheFirstWordAsTyped) {
    // Calls run_process directly so that the first word is the full path of the binary instead of
    // "vantel". The usage adds 38 characters to that path, so 200 columns keep it on one line for
    // paths up to about 160 characters.
    const ProcessResult result = run_process({VANTEL_BIN}, {{"COLUMNS", "200"}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stderr_text, std::string(VANTEL_BIN) + " [global options ...] <global_command>\n" +
                                      "Value endpoint is required\n");
    EXPECT_EQ(result.stdout_text, "To see more info run '" + std::string(VANTEL_BIN) + " --help'\n");
}

// Error reports name source files as the repository does; the program
// itself holds no path of the checkout it was built from (a path there
// would also tell where and by whom it was built).
TEST(BuiltProgram, HoldsNoPathOfTheCheckout) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' instrumentation names each module by the path it was
    // compiled from; only builds that are shipped must hold none.
    GTEST_SKIP() << "sanitizer build";
#endif
    std::ifstream in(VANTEL_BIN, std::ios::binary);
    // istreambuf_iterator copies raw bytes, where istream_iterator would skip whitespace. The
    // extra parentheses keep the line from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Guards against passing on nothing: if the file could not be opened, bytes would be empty and
    // the search below would find no path. ASSERT stops the test at that point.
    ASSERT_GT(bytes.size(), 1000000u);
    // The closing slash limits the match to paths inside the checkout; a sibling directory whose
    // name merely begins the same way does not count.
    const std::string checkout = std::string(VANTEL_SOURCE_DIR) + "/";
    const std::size_t at = bytes.find(checkout);
    // The streamed text is evaluated only on failure, which matters because substr throws when at
    // is npos. It prints from the match up to the next zero byte, that is, the whole embedded
    // path.
    EXPECT_EQ(at, std::string::npos) << bytes.substr(at, bytes.find('\0', at) - at);
}

}  // namespace
}  // namespace vantel::testing
