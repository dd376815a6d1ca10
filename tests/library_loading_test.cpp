// The HTTP stack is loaded only by runs that make an HTTP request, and the
// TLS libraries only by runs that call the controller, each then once: the
// dynamic loader's own trace (LD_DEBUG) lists every library it maps,
// including those loaded at run time.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/access_support.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {
namespace {

class LibraryLoadingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sim = start_sim({}); }
    static void TearDownTestSuite() { sim.reset(); }

    // Runs vantel with the loader's trace on; returns the result and the
    // trace (one file per process, here one process).
    static std::pair<ProcessResult, std::string> traced(const std::vector<std::string>& args) {
        const std::filesystem::path dir = std::filesystem::path(sim->dir()) / "ld-trace";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto env = kNoProxy;
        env["LD_DEBUG"] = "files";
        env["LD_DEBUG_OUTPUT"] = (dir / "trace").string();
        ProcessResult result = sim->vantel(args, env);
        std::string trace;
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            trace += read_file(file.path());
        }
        return {std::move(result), trace};
    }

    static std::size_t count_of(const std::string& text, const std::string& what) {
        std::size_t count = 0;
        for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) {
            ++count;
        }
        return count;
    }

    static inline std::unique_ptr<SimProcess> sim;
};

TEST_F(LibraryLoadingTest, GrpcOnlyRunNeverLoadsTheHttpClient) {
    const auto [result, trace] = traced({"pdisk", "list", "--format", "tsv"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    ASSERT_NE(trace, "") << "no loader trace written";
    EXPECT_EQ(count_of(trace, "libcurl"), 0u);
}

TEST_F(LibraryLoadingTest, HttpRunLoadsTheHttpClientOnceAndAnswersAlike) {
    const auto [grpc_result, grpc_trace] = traced({"pdisk", "list", "--format", "tsv"});
    // Over HTTP the controller request and the node pages all go through it.
    const auto [http_result, http_trace] = traced({"--http", "pdisk", "list", "--format", "tsv"});
    ASSERT_EQ(http_result.exit_status, 0) << http_result.stderr_text;
    // The loader maps a library once per load, and says so once.
    EXPECT_EQ(count_of(http_trace, "file=libcurl.so.4 [0];  generating link map"), 1u);
    EXPECT_EQ(http_result.stdout_text, grpc_result.stdout_text);
}

#if defined(__x86_64__)
// TLS and the resolver wait for the first gRPC call too, and are then
// loaded once, however many calls the run makes.
TEST_F(LibraryLoadingTest, TlsAndResolverLibrariesWaitForTheFirstGrpcCall) {
    const auto [help_result, help_trace] = traced({"--help"});
    ASSERT_EQ(help_result.exit_status, 0) << help_result.stderr_text;
    ASSERT_NE(help_trace, "") << "no loader trace written";
    const auto [grpc_result, grpc_trace] = traced({"pdisk", "list", "--format", "tsv"});
    ASSERT_EQ(grpc_result.exit_status, 0) << grpc_result.stderr_text;
    for (const std::string library : {"libssl.so.3", "libcrypto.so.3", "libcares.so.2"}) {
        EXPECT_EQ(count_of(help_trace, library), 0u) << library;
        EXPECT_EQ(count_of(grpc_trace, "file=" + library + " [0];  generating link map"), 1u) << library;
    }
}
#endif

}  // namespace
}  // namespace vantel::testing
