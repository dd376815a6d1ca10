/*
 * Checks which stream and which text the status functions choose for each mix of format, verbose
 * and quiet. Rows of a table become a ParsedArgs through make_args, run under a StreamCapture, and
 * are compared on both streams, so that text on the wrong stream fails as surely as wrong text.
 * JSON records are expected on standard output, and plain text on standard error or on a stream
 * the caller passes. The later tests build the failure reason from a request and its response.
 */
#include "lib/common/status_output.h"

#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/arg_parser/parser_test_support.h"

namespace vantel {
namespace {

struct Flags {
    const char* format = nullptr;  // nullptr: the command has no --format
    bool verbose = false;
    bool quiet = false;
};

// Leaves "format" out of the result when it is nullptr, while verbose and quiet are set in any
// case, if only to false. The state with none of the three present is therefore built by hand in
// CommandWithoutFlagsAtAllUsesPrettyDefaults.
ParsedArgs make_args(const Flags& flags) {
    ParsedArgs args;
    if (flags.format) {
        args.set("format", Value(flags.format));
    }
    args.set("verbose", Value(flags.verbose));
    args.set("quiet", Value(flags.quiet));
    return args;
}

using StatusFn = void (*)(const ParsedArgs&, bool, const std::string&);

// One call of a status function and what it must leave on each stream. Both texts are compared
// exactly, so a case has to spell out the closing line feed.
struct StatusCase {
    const char* name;
    // The three status functions share this signature, which lets a single loop drive them all.
    StatusFn fn;
    Flags flags;
    bool success;
    std::string out;
    std::string err;
};

TEST(StatusOutput, StatusFunctionsPickStreamAndTextByFlags) {
    const std::vector<StatusCase> cases = {
        // print_status_if_verbose hides the reason unless --verbose, and ignores --quiet.
        {"verbose-fn success", &print_status_if_verbose, {}, true, "", "success\n"},
        {"verbose-fn success quiet", &print_status_if_verbose, {.quiet = true}, true, "", "success\n"},
        {"verbose-fn failure", &print_status_if_verbose, {}, false, "", "error, add --verbose for more info\n"},
        {"verbose-fn failure -v", &print_status_if_verbose, {.verbose = true}, false, "", "error, disk gone\n"},
        {"verbose-fn failure -v -q", &print_status_if_verbose, {.verbose = true, .quiet = true}, false, "",
         "error, disk gone\n"},
        {"verbose-fn failure quiet", &print_status_if_verbose, {.quiet = true}, false, "",
         "error, add --verbose for more info\n"},
        {"verbose-fn failure json", &print_status_if_verbose, {.format = "json"}, false,
         "{\"status\": \"error\", \"description\": \"add --verbose for more info\"}\n", ""},
        {"verbose-fn failure json -v", &print_status_if_verbose, {.format = "json", .verbose = true}, false,
         "{\"status\": \"error\", \"description\": \"disk gone\"}\n", ""},
        {"verbose-fn success json", &print_status_if_verbose, {.format = "json"}, true,
         "{\"status\": \"success\"}\n", ""},
        {"verbose-fn failure pretty", &print_status_if_verbose, {.format = "pretty"}, false, "",
         "error, add --verbose for more info\n"},
        // print_status_if_not_quiet drops failures under --quiet and ignores --verbose.
        {"quiet-fn success", &print_status_if_not_quiet, {}, true, "", "success\n"},
        {"quiet-fn success quiet", &print_status_if_not_quiet, {.quiet = true}, true, "", "success\n"},
        {"quiet-fn failure", &print_status_if_not_quiet, {}, false, "", "error, disk gone\n"},
        {"quiet-fn failure quiet", &print_status_if_not_quiet, {.quiet = true}, false, "", ""},
        {"quiet-fn failure -v -q", &print_status_if_not_quiet, {.verbose = true, .quiet = true}, false, "", ""},
        {"quiet-fn failure json quiet", &print_status_if_not_quiet, {.format = "json", .quiet = true}, false, "",
         ""},
        {"quiet-fn success json quiet", &print_status_if_not_quiet, {.format = "json", .quiet = true}, true,
         "{\"status\": \"success\"}\n", ""},
        {"quiet-fn failure json", &print_status_if_not_quiet, {.format = "json"}, false,
         "{\"status\": \"error\", \"description\": \"disk gone\"}\n", ""},
        // print_status behaves as print_status_if_not_quiet.
        {"status failure", &print_status, {}, false, "", "error, disk gone\n"},
        {"status failure quiet", &print_status, {.quiet = true}, false, "", ""},
        {"status success quiet", &print_status, {.quiet = true}, true, "", "success\n"},
        {"status failure json", &print_status, {.format = "json"}, false,
         "{\"status\": \"error\", \"description\": \"disk gone\"}\n", ""},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedArgs args = make_args(c.flags);
        // Lives for one turn of the loop, so that a case is compared with its own output and not
        // with that of the case before.
        testing::StreamCapture captured;
        // The reason is the same in every case. Where the expected text lacks "disk gone" on a
        // failure, the function has replaced it with the hint or dropped the whole line.
        c.fn(args, c.success, "disk gone");
        EXPECT_EQ(captured.out(), c.out);
        EXPECT_EQ(captured.err(), c.err);
    }
}

struct MessageCase {
    const char* name;
    bool verbose_fn;  // print_if_verbose, else print_if_not_quiet
    Flags flags;
    std::string out;
    std::string err;
};

// A message is printed whole or not at all: without --verbose, print_if_verbose gives no hint in
// its place, unlike a failure in print_status_if_verbose. In JSON the message itself becomes the
// status, with no description beside it.
TEST(StatusOutput, MessageFunctionsPrintOnlyWhenTheirFlagAllows) {
    const std::vector<MessageCase> cases = {
        {"if-verbose plain", true, {}, "", ""},
        {"if-verbose -v", true, {.verbose = true}, "", "pass 3 done\n"},
        {"if-verbose -v -q", true, {.verbose = true, .quiet = true}, "", "pass 3 done\n"},
        {"if-verbose -v json", true, {.format = "json", .verbose = true}, "{\"status\": \"pass 3 done\"}\n", ""},
        {"if-not-quiet plain", false, {}, "", "pass 3 done\n"},
        {"if-not-quiet -q", false, {.quiet = true}, "", ""},
        {"if-not-quiet -v -q", false, {.verbose = true, .quiet = true}, "", ""},
        {"if-not-quiet json", false, {.format = "json"}, "{\"status\": \"pass 3 done\"}\n", ""},
        {"if-not-quiet json -q", false, {.format = "json", .quiet = true}, "", ""},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedArgs args = make_args(c.flags);
        testing::StreamCapture captured;
        if (c.verbose_fn) {
            print_if_verbose(args, "pass 3 done");
        } else {
            print_if_not_quiet(args, "pass 3 done");
        }
        EXPECT_EQ(captured.out(), c.out);
        EXPECT_EQ(captured.err(), c.err);
    }
}

// Both calls are handed the same side stream. Only the plain message may arrive there, while the
// JSON record has to turn up in the capture of standard output.
TEST(StatusOutput, MessageGoesToTheGivenStreamButJsonAlwaysToStandardOutput) {
    std::ostringstream side;
    {
        testing::StreamCapture captured;
        print_if_not_quiet(make_args({}), "to the side", side);
        print_if_not_quiet(make_args({.format = "json"}), "to stdout", side);
        EXPECT_EQ(captured.out(), "{\"status\": \"to stdout\"}\n");
        EXPECT_EQ(captured.err(), "");
    }
    EXPECT_EQ(side.str(), "to the side\n");
}

TEST(StatusOutput, PrintResultKeepsAnEmptyDescriptionAndEscapesJson) {
    testing::StreamCapture captured;
    print_result("pretty", "error", std::string());
    print_result("pretty", "done");
    print_result("tsv", "other formats print plainly", std::string("x"));
    print_result("json", "error", std::string("caf\xc3\xa9 \"quoted\""));
    print_result("json", "warn", std::string());
    EXPECT_EQ(captured.err(), "error, \ndone\nother formats print plainly, x\n");
    EXPECT_EQ(captured.out(),
              "{\"status\": \"error\", \"description\": \"caf\\u00e9 \\\"quoted\\\"\"}\n"
              "{\"status\": \"warn\", \"description\": \"\"}\n");
}

// A missing flag has to count as off, not as an error. So the first call shows the hint in place
// of "hidden", "not shown" is dropped, and the two functions that heed --quiet print in full.
TEST(StatusOutput, CommandWithoutFlagsAtAllUsesPrettyDefaults) {
    // A parse result that lacks format, verbose and quiet entirely.
    const ParsedArgs args;
    testing::StreamCapture captured;
    print_status_if_verbose(args, false, "hidden");
    print_status_if_not_quiet(args, false, "shown");
    print_if_verbose(args, "not shown");
    print_if_not_quiet(args, "shown too");
    EXPECT_EQ(captured.out(), "");
    EXPECT_EQ(captured.err(), "error, add --verbose for more info\nerror, shown\nshown too\n");
}

// One request shared by three responses. The rollback case differs from the failed one only in its
// description, so the tests show that this text decides between success and error.
class RequestResultTest : public ::testing::Test {
protected:
    RequestResultTest() {
        // The failed response is paired with this request too, which shows that asking for a
        // rollback does not by itself turn a failure into a success.
        request.set_rollback(true);
        // Calling the mutable accessor is enough to mark the sub-message as present, though none
        // of its fields is set. That is why full_reason holds an empty ReadSettings block.
        request.add_command()->mutable_readsettings();
        failed.set_errordescription("boom");
        succeeded.set_success(true);
        rolled_back.set_errordescription("transaction rollback");
    }

    NSorvanBlobStorage::TConfigRequest request;
    NSorvanBlobStorage::TConfigResponse failed;
    NSorvanBlobStorage::TConfigResponse succeeded;
    NSorvanBlobStorage::TConfigResponse rolled_back;

    // Multi-line text forms of the two messages, then blank lines between
    // and after them, plus the line feed of the print.
    const std::string full_reason =
        "Request has failed: \n"
        "Command {\n"
        "  ReadSettings {\n"
        "  }\n"
        "}\n"
        "Rollback: true\n"
        "\n"
        "ErrorDescription: \"boom\"\n"
        "\n";
};

// Runs with --quiet to show that it does not silence a success here, neither a plain one nor a
// rollback that went as requested.
TEST_F(RequestResultTest, SuccessAndRollbackPrintSuccess) {
    for (const auto* response : {&succeeded, &rolled_back}) {
        testing::StreamCapture captured;
        print_request_result(make_args({.quiet = true}), request, *response);
        EXPECT_EQ(captured.err(), "success\n");
        EXPECT_EQ(captured.out(), "");
    }
}

// The second block sets --quiet along with --verbose and still expects the full reason, so verbose
// decides alone what a failed request prints.
TEST_F(RequestResultTest, FailureShowsRequestAndResponseOnlyWithVerbose) {
    {
        testing::StreamCapture captured;
        print_request_result(make_args({}), request, failed);
        EXPECT_EQ(captured.err(), "error, add --verbose for more info\n");
    }
    {
        testing::StreamCapture captured;
        print_request_result(make_args({.verbose = true, .quiet = true}), request, failed);
        EXPECT_EQ(captured.err(), "error, " + full_reason + "\n");
        EXPECT_EQ(captured.out(), "");
    }
}

// The reason is the text of full_reason, with its line feeds and quotes escaped, so that the
// record stays on a single line of standard output.
TEST_F(RequestResultTest, JsonFailureCarriesTheReasonInTheRecord) {
    testing::StreamCapture captured;
    print_request_result(make_args({.format = "json", .verbose = true}), request, failed);
    EXPECT_EQ(captured.err(), "");
    EXPECT_EQ(captured.out(),
              "{\"status\": \"error\", \"description\": \"Request has failed: \\nCommand {\\n  ReadSettings {\\n"
              "  }\\n}\\nRollback: true\\n\\nErrorDescription: \\\"boom\\\"\\n\\n\"}\n");
}

}  // namespace
}  // namespace vantel
