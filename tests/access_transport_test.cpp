// Cluster access end to end: retries and their messages, the controller
// channel over gRPC and HTTP, and how failures are reported.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/access_support.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Accepts connections and never answers (kRefusedHost is refused).
constexpr const char* kHangingHost = "127.0.9.8";

// Adds the proxy settings to a test's own variables. Map insertion keeps entries that already
// exist, so a proxy variable given in extra would win over kNoProxy. With a single token variable
// as input, the result has seven entries: the token and the six proxy names to unset.
std::map<std::string, std::string> env_with(std::map<std::string, std::string> extra) {
    extra.insert(kNoProxy.begin(), kNoProxy.end());
    return extra;
}

// One simulator serves the whole suite, with one address that refuses and one that hangs, while
// its other addresses answer normally. Tests of failures aim run() at a faulty address; tests of
// the normal path call sim->vantel without naming an endpoint.
class AccessTransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim = start_sim({"--fault", std::string(kRefusedHost) + "=refuse", "--fault", std::string(kHangingHost) + "=hang"});
    }
    static void TearDownTestSuite() { sim.reset(); }
    // The request log belongs to the shared simulator, so entries of an earlier test would upset
    // the exact counts and the indexes used in the tests.
    void SetUp() override { sim->clear_request_log(); }

    // Global options that point at the refused host only.
    static std::vector<std::string> refused_endpoint() {
        // With a single endpoint there is no other host to move on to, so each attempt meets the
        // same refusal and the number of warnings is exact.
        return {"-e", sim->endpoint(kRefusedHost), "--grpc-port", std::to_string(sim->grpc_port())};
    }

    static ProcessResult run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        return sim->vantel_raw(args, env_with(std::move(env)));
    }

    // Both lists are joined into a new vector, with head first. That keeps the global options
    // ahead of the subcommand and its own options.
    static std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }

    static inline std::unique_ptr<SimProcess> sim;
};

TEST_F(AccessTransportTest, RefusedHostOverHttpWarnsFiveTimesThenHints) {
    const auto result = run(with(refused_endpoint(), {"--http", "pdisk", "list"}));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stdout_text, "");
    const auto lines = lines_of(result.stderr_text);
    // Seven lines are five warnings, one hint and the final error. The assertion stops the test
    // before the fixed indexes below could run past the end.
    ASSERT_EQ(lines.size(), 7u) << result.stderr_text;
    for (int i = 0; i < 5; ++i) {
        EXPECT_THAT(lines[i], StartsWith("WARNING: failed to fetch data from host 127.0.9.9 in fetch: "));
    }
    EXPECT_EQ(lines[5],
              "HINT: consider trying different protocol for endpoints when experiencing massive fetch failures "
              "from different hosts");
    EXPECT_EQ(lines[6], "Connection Error: Can't connect to specified addresses");
}

TEST_F(AccessTransportTest, RefusedHostOverGrpcWarnsFiveTimesWithoutHint) {
    const auto result = run(with(refused_endpoint(), {"pdisk", "list"}));
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.stderr_text);
    // One line fewer than over HTTP, since the gRPC channel gives no hint about the protocol. The
    // warnings are compared whole here, whereas the HTTP ones are matched only up to the
    // operation, leaving the reason that follows open.
    ASSERT_EQ(lines.size(), 6u) << result.stderr_text;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i],
                  "WARNING: failed to fetch data from host 127.0.9.9 in invoke_grpc: Can't connect to specified "
                  "addresses by gRPC protocol");
    }
    EXPECT_EQ(lines[5], "Connection Error: Can't connect to specified addresses");
}

TEST_F(AccessTransportTest, SilentHostTimesOutOnEveryAttempt) {
    // Each of the five attempts has to wait out the timeout, so a larger value here would lengthen
    // the test five times over.
    const auto result = run({"-e", sim->endpoint(kHangingHost), "--http", "--http-timeout", "1", "pdisk", "list"});
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.stderr_text);
    ASSERT_EQ(lines.size(), 7u) << result.stderr_text;
    for (int i = 0; i < 5; ++i) {
        EXPECT_THAT(lines[i], StartsWith("WARNING: failed to fetch data from host 127.0.9.8 in fetch: "));
    }
    EXPECT_EQ(lines[6], "Connection Error: Can't connect to specified addresses");
}

TEST_F(AccessTransportTest, QuietLeavesOnlyTheErrorAndTheHint) {
    // The first pass goes over HTTP. The second has no --http and so covers gRPC, with tracing
    // switched on.
    for (const char* channel : {"--http", "--verbose"}) {
        SCOPED_TRACE(channel);
        // --verbose traces requests but --quiet still drops the warnings.
        const auto result = run(with(refused_endpoint(), {"--quiet", channel, "pdisk", "list"}));
        EXPECT_EQ(result.exit_status, 1);
        std::string rest = result.stderr_text;
        // Only the trace lines are filtered out, so both channels can be held to the same two-line
        // text. A warning that slipped past --quiet would stay in kept and fail the comparison.
        if (std::string(channel) == "--verbose") {
            std::string kept;
            for (const auto& line : lines_of(rest)) {
                // Searching backwards from position 0 can match only at the start of the line, so
                // these are prefix tests.
                if (line.rfind("INFO: ", 0) != 0 && line.rfind("ERROR: exception", 0) != 0) {
                    kept += line + "\n";
                }
            }
            rest = kept;
        }
        EXPECT_EQ(rest, "Connection Error: Can't connect to specified addresses\n"
                        "Remove '--quiet' to see more information\n");
    }
}

TEST_F(AccessTransportTest, SnapshotOverGrpcAndOverHttp) {
    // The gRPC run comes first, which fixes the order of the log entries checked below: index 0 is
    // gRPC and index 1 is HTTP.
    const auto grpc = sim->vantel({"pdisk", "list", "--format", "json"}, kNoProxy);
    ASSERT_EQ(grpc.exit_status, 0) << grpc.stderr_text;
    const auto http = sim->vantel({"--http", "pdisk", "list", "--format", "json"}, kNoProxy);
    ASSERT_EQ(http.exit_status, 0) << http.stderr_text;
    EXPECT_EQ(grpc.stdout_text, http.stdout_text);
    EXPECT_FALSE(nlohmann::json::parse(grpc.stdout_text).empty());

    const auto log = sim->request_log();
    // One entry per run: the base configuration and the storage pools are read by two commands
    // within a single request.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].at("transport"), "grpc");
    EXPECT_EQ(log[0].at("method"), "BlobStorageConfig");
    EXPECT_EQ(log[1].at("transport"), "http");
    EXPECT_EQ(log[1].at("method"), "POST");
    EXPECT_EQ(log[1].at("path"), "tablets/app");
    // The parameters are logged as an array of pairs, so this comparison also fixes their order in
    // the URL.
    EXPECT_EQ(log[1].at("params"), nlohmann::json::parse(R"([["TabletID", "72057594037932033"], ["exec", "1"]])"));
    for (const auto& entry : log) {
        // The log holds the inner request alone, without the Domain wrapper that the gRPC trace
        // shows. That is why one text fits both transports.
        EXPECT_EQ(entry.at("request"),
                  "Command { QueryBaseConfig { } } Command { ReadStoragePool { BoxId: 18446744073709551615 } } "
                  "Rollback: true");
    }
}

TEST_F(AccessTransportTest, VerboseTracesRequestAndResultOnOneLine) {
    const auto result = sim->vantel({"--verbose", "pdisk", "list"}, kNoProxy);
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto lines = lines_of(result.stderr_text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "INFO: issuing BlobStorageConfig(<<< Domain: 1 Request { Command { QueryBaseConfig { } } "
                        "Command { ReadStoragePool { BoxId: 18446744073709551615 } } Rollback: true } >>>) @127.0.0.1:" +
                            std::to_string(sim->grpc_port()) + " protocol http");
    // Only the start of the result is compared, because what follows depends on the simulated
    // cluster. Finding it at index 1 also shows that the request before it took exactly one line.
    EXPECT_THAT(lines[1], StartsWith("INFO: result <<< Status: 1 BlobStorageConfigResponse { Status { Success: true "
                                     "BaseConfig { PDisk { "));

    const auto http = sim->vantel({"--verbose", "--http", "pdisk", "list"}, kNoProxy);
    ASSERT_EQ(http.exit_status, 0) << http.stderr_text;
    // Over HTTP the trace names the monitoring port, not the gRPC port seen above. at(0) throws if
    // nothing was printed, so an empty trace fails the test instead of reading past the end.
    EXPECT_EQ(lines_of(http.stderr_text).at(0), "INFO: fetching http://127.0.0.1:" + std::to_string(sim->mon_port()) +
                                                    "/tablets/app?TabletID=72057594037932033&exec=1");
}

class AccessQueryErrorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim = start_sim({"--fault", "127.0.0.1=grpc-error", "--token", "s3cr3t"});
    }
    static void TearDownTestSuite() { sim.reset(); }

    static ProcessResult run(const std::vector<std::string>& args) {
        // The token matches the one the simulator was started with, so the injected fault is what
        // fails the run, not a missing token. It also gives the tests a known text to search for
        // in the output.
        return sim->vantel(args, env_with({{"PELK_TOKEN", "s3cr3t"}}));
    }

    static inline std::unique_ptr<SimProcess> sim;
};

TEST_F(AccessQueryErrorTest, FailureStatusIsAQueryErrorWithTheTokenBlanked) {
    const auto result = run({"pdisk", "list"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.stdout_text, "");
    const auto lines = lines_of(result.stderr_text);
    ASSERT_EQ(lines.size(), 1u) << result.stderr_text;
    EXPECT_THAT(lines[0], StartsWith("Query Error: Failed to gRPC-query blob storage controller; request: Domain: 1 "
                                     "Request { Command { QueryBaseConfig { } } "));
    // The empty quotes show that the field is still printed with its value removed; the next check
    // makes sure the value does not turn up elsewhere on standard error.
    EXPECT_THAT(lines[0], HasSubstr(" SecurityToken: \"\"; response: Status: 128"));
    EXPECT_THAT(result.stderr_text, ::testing::Not(HasSubstr("s3cr3t")));
    EXPECT_EQ(sim->request_log().size(), 1u);  // a failure status is not retried
}

TEST_F(AccessQueryErrorTest, QuietAddsTheVerboseHint) {
    const auto result = run({"--quiet", "pdisk", "list"});
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.stderr_text);
    ASSERT_EQ(lines.size(), 2u) << result.stderr_text;
    EXPECT_THAT(lines[0], StartsWith("Query Error: Failed to gRPC-query blob storage controller; "));
    // This advice differs from that after a connection failure, where the user is told to remove
    // --quiet: no warnings were held back here.
    EXPECT_EQ(lines[1], "Use '--verbose' to see more information");
}

TEST_F(AccessQueryErrorTest, JsonFormatPrintsOneStatusRecord) {
    for (const bool quiet : {false, true}) {
        std::vector<std::string> args = {"pdisk", "list", "--format", "json"};
        if (quiet) {
            // --quiet is a global option, so it goes in front of the subcommand and not at the
            // end.
            args.insert(args.begin(), "--quiet");
        }
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1);
        // In JSON mode the error moves to standard output, and even the --quiet advice is left
        // out.
        EXPECT_EQ(result.stderr_text, "");
        // parse accepts exactly one JSON value and throws on trailing text, so a second record
        // would fail the test.
        const auto record = nlohmann::json::parse(result.stdout_text);
        EXPECT_EQ(record.at("status"), "error");
        EXPECT_THAT(record.at("description").get<std::string>(),
                    StartsWith("Query Error: Failed to gRPC-query blob storage controller; "));
        EXPECT_THAT(result.stdout_text, ::testing::Not(HasSubstr("s3cr3t")));
    }
}

// The simulator notes in each log entry whether the expected token arrived, as "ok" or "missing".
// Tests can therefore check delivery without the token itself appearing in the log.
class AccessTokenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim = start_sim({"--token", "tok-9f3a"}); }
    static void TearDownTestSuite() { sim.reset(); }
    void SetUp() override { sim->clear_request_log(); }

    static inline std::unique_ptr<SimProcess> sim;
};

TEST_F(AccessTokenTest, TokenTravelsOnlyInAuthorizationAndSecurityToken) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* transport;
    };
    const std::string token_file = sim->dir() + "/token";
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before vantel reads it. The type word and the CRLF ending are deliberate input:
        // neither may keep the token from being recognised.
        std::ofstream(token_file) << "Bearer tok-9f3a\r\n";
    }
    // The first row surrounds the token with blanks, which must not reach the simulator as part of
    // it. Every row sets --verbose, so the request traces are included in the search for the
    // token.
    const Case cases[] = {
        {"gRPC, token from the environment", {"--verbose", "pdisk", "list"}, {{"PELK_TOKEN", " tok-9f3a "}}, "grpc"},
        {"HTTP, token from the environment", {"--verbose", "--http", "pdisk", "list"}, {{"PELK_TOKEN", "tok-9f3a"}},
         "http"},
        {"HTTP, typed token from a file",
         {"--token-file", token_file, "--verbose", "--http", "pdisk", "list"},
         {},
         "http"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once per test, not per row. Without this call the second row would find two
        // entries, and index 0 would still be the first row's.
        sim->clear_request_log();
        const auto result = sim->vantel(c.args, env_with(c.env));
        ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
        EXPECT_THAT(result.stdout_text + result.stderr_text, ::testing::Not(HasSubstr("tok-9f3a")));
        const auto log = sim->request_log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].at("transport"), c.transport);
        EXPECT_EQ(log[0].at("token"), "ok");
        // Neither the URL nor the posted request carries it.
        EXPECT_THAT(log[0].dump(), ::testing::Not(HasSubstr("tok-9f3a")));
    }
}

TEST_F(AccessTokenTest, WithoutTokenTheRefusalIsAFailedAttempt) {
    const auto result = sim->vantel({"--http", "pdisk", "list"}, kNoProxy);
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.stderr_text);
    ASSERT_EQ(lines.size(), 7u) << result.stderr_text;
    EXPECT_THAT(lines[0], HasSubstr("401"));
    const auto log = sim->request_log();
    // Unlike a refused connection, each of the five attempts reaches the simulator and is logged.
    // The seven lines above are their warnings, the hint and the final error.
    ASSERT_EQ(log.size(), 5u);
    for (const auto& entry : log) {
        EXPECT_EQ(entry.at("token"), "missing");
    }
}

}  // namespace
}  // namespace vantel::testing
