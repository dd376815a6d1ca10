// HTTPS and gRPC over TLS against a simulator with a self-signed
// certificate made for the test.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/harness/run_process.h"
#include "tests/access_support.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The whole suite shares one simulator, which presents the "server" certificate on both channels.
// A test varies only the endpoint and the global options it passes to list(), so a different
// outcome comes from those and not from a different server.
class AccessTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array. The pointer it returns refers to this local array; assigning it to the string
        // cert_dir copies the text before the array goes away.
        char pattern[] = "/tmp/vantel-tls-XXXXXX";
        cert_dir = ::mkdtemp(pattern);
        make_certificate(cert_dir, "server");
        // The simulator never receives this second certificate. It serves as a CA file that is
        // valid in itself but did not issue the server's certificate.
        make_certificate(cert_dir, "other");
        sim = start_sim({"--tls-cert", cert_dir + "/server.pem", "--tls-key", cert_dir + "/server.key"});
    }
    static void TearDownTestSuite() {
        // The simulator was started with paths into cert_dir, so it ends before the directory is
        // removed.
        sim.reset();
        std::filesystem::remove_all(cert_dir);
    }

    // pdisk list through the endpoint text with more global options.
    static ProcessResult list(const std::string& endpoint, std::vector<std::string> options) {
        std::vector<std::string> args = {"-e", endpoint, "--grpc-port", std::to_string(sim->grpc_port())};
        // The case's options go in before the subcommand because they are global ones. JSON output
        // is always requested, which is why callers can parse standard output even when a run
        // fails.
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"pdisk", "list", "--format", "json"});
        return sim->vantel_raw(args, kNoProxy);
    }

    // Both helpers name the monitoring port, the grpcs one too: the gRPC port reaches vantel
    // separately, through --grpc-port in list().
    static std::string https_endpoint() { return "https://127.0.0.1:" + std::to_string(sim->mon_port()); }
    static std::string grpcs_endpoint() { return "grpcs://127.0.0.1:" + std::to_string(sim->mon_port()); }
    // A self-signed certificate is its own issuer, so the server's certificate file doubles as the
    // CA file that verifies it.
    static std::string server_ca() { return cert_dir + "/server.pem"; }
    static std::string other_ca() { return cert_dir + "/other.pem"; }

    static inline std::string cert_dir;
    static inline std::unique_ptr<SimProcess> sim;
};

TEST_F(AccessTlsTest, TrustedPeersAnswer) {
    struct Case {
        const char* name;
        std::string endpoint;
        std::vector<std::string> options;
    };
    // The second row leaves the scheme out of the endpoint, so --mon-protocol has to supply it.
    // Only the last row omits --http and thereby sends the controller request over gRPC.
    const Case cases[] = {
        {"HTTPS with the CA file", https_endpoint(), {"--http", "--ca-file", server_ca()}},
        {"HTTPS by --mon-protocol", "127.0.0.1:" + std::to_string(sim->mon_port()),
         {"--mon-protocol", "https", "--http", "--ca-file", server_ca()}},
        {"HTTPS unchecked", https_endpoint(), {"--http", "--insecure"}},
        {"gRPC over TLS with the CA file", grpcs_endpoint(), {"--ca-file", server_ca()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = list(c.endpoint, c.options);
        EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
        EXPECT_FALSE(nlohmann::json::parse(result.stdout_text).empty());
    }
}

TEST_F(AccessTlsTest, UntrustedPeersAreRefused) {
    struct Case {
        const char* name;
        std::string endpoint;
        std::vector<std::string> options;
        // The word the warning carries after the host: "fetch" for HTTP, "invoke_grpc" for gRPC.
        const char* operation;
    };
    // Rows one and three name no CA file, so verification falls back to default roots that cannot
    // contain a certificate made moments ago. Rows two and four name a CA file holding the wrong
    // certificate.
    const Case cases[] = {
        {"HTTPS with the system store", https_endpoint(), {"--http"}, "fetch"},
        {"HTTPS with another CA", https_endpoint(), {"--http", "--ca-file", other_ca()}, "fetch"},
        {"gRPC over TLS with the library's roots", grpcs_endpoint(), {}, "invoke_grpc"},
        {"gRPC over TLS with another CA", grpcs_endpoint(), {"--ca-file", other_ca()}, "invoke_grpc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = list(c.endpoint, c.options);
        EXPECT_EQ(result.exit_status, 1);
        const auto lines = lines_of(result.stderr_text);
        ASSERT_GE(lines.size(), 5u) << result.stderr_text;
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_THAT(lines[i], StartsWith(std::string("WARNING: failed to fetch data from host 127.0.0.1 in ") +
                                             c.operation + ": "));
        }
        // With --format json the fatal error is a status record on standard output.
        EXPECT_EQ(nlohmann::json::parse(result.stdout_text),
                  nlohmann::json::parse(R"({"status": "error",
                                            "description": "Connection Error: Can't connect to specified addresses"})"));
    }
}

TEST_F(AccessTlsTest, FetchesFailWhenTheMonitoringSchemeIsGrpcs) {
    // The controller works over gRPC with TLS, while HTTP fetches cannot
    // use the grpcs scheme: --http makes every attempt fail.
    const auto result = list(grpcs_endpoint(), {"--http", "--ca-file", server_ca()});
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.stderr_text);
    // Five warnings at indexes 0 to 4, then the hint at 5. The final error is not among them
    // because list() asks for JSON, which moves it to standard output.
    ASSERT_EQ(lines.size(), 6u) << result.stderr_text;
    EXPECT_THAT(lines[0], HasSubstr("in fetch: "));
    EXPECT_THAT(lines[5], StartsWith("HINT: consider trying different protocol"));
}

}  // namespace
}  // namespace vantel::testing
