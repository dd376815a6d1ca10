// Cluster access across the several requests of one run: hosts that failed
// are avoided, an explicit host is asked even when it failed, and a dry run
// comes back as a rolled-back success.

#include <algorithm>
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

// Nothing listens here besides kRefusedHost: node 1's own address, which
// pdisk set asks about node 1's disks, is left refused by the simulator too.
constexpr const char* kRefusedNode = "127.0.1.1";

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

class AccessMultiRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SimOptions options;
        options.args = {"--fault", std::string(kRefusedHost) + "=refuse", "--fault",
                        std::string(kRefusedNode) + "=refuse"};
        sim = std::make_unique<SimProcess>(options);
    }
    static void TearDownTestSuite() { sim.reset(); }
    void SetUp() override { sim->clear_request_log(); }

    static inline std::unique_ptr<SimProcess> sim;
};

TEST_F(AccessMultiRequestTest, FailedHostIsAvoidedByLaterRequestsOfTheRun) {
    // Three endpoints, one refusing; each run sends two controller requests
    // (the snapshot and the change). Once the refusing host failed it is
    // not chosen again, so a run warns at most once.
    const std::vector<std::string> args = {
        "-e", sim->endpoint(kRefusedHost), "-e", sim->endpoint("127.0.0.1"), "-e", sim->endpoint("127.0.1.2"),
        "--grpc-port", std::to_string(sim->grpc_port()), "--http", "--dry-run",
        "pdisk", "set", "--pdisk-ids", "[2:1]", "--status", "INACTIVE"};
    std::size_t runs_with_warning = 0;
    for (int run = 0; run < 20; ++run) {
        const auto result = sim->vantel_raw(args, kNoProxy);
        ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
        const auto lines = lines_of(result.stderr_text);
        const auto warnings = count_starting(lines, "WARNING: failed to fetch data from host 127.0.9.9 in fetch: ");
        EXPECT_LE(warnings, 1u) << result.stderr_text;
        runs_with_warning += warnings;
        EXPECT_EQ(lines.back(), "success");
    }
    // The random choice does hit the refusing host now and then.
    EXPECT_GT(runs_with_warning, 0u);
}

TEST_F(AccessMultiRequestTest, ExplicitHostIsAskedEvenAfterItFailed) {
    // Marking node 1's disks BROKEN first asks node 1 about each of them,
    // naming it as the only host: both queries make all five attempts.
    const auto result = sim->vantel({"pdisk", "set", "--pdisk-ids", "[1:1] [1:2]", "--status", "BROKEN"}, kNoProxy);
    EXPECT_EQ(result.exit_status, 1);
    const auto lines = lines_of(result.stderr_text);
    EXPECT_EQ(count_starting(lines, "WARNING: failed to fetch data from host 127.0.1.1 in fetch: "), 10u)
        << result.stderr_text;
    EXPECT_EQ(count_starting(lines, "WARNING: "), 10u);
    EXPECT_EQ(count_starting(lines, "HINT: consider trying different protocol"), 2u);
    // Nothing was changed.
    for (const auto& entry : sim->request_log()) {
        EXPECT_THAT(entry.value("request", std::string()), ::testing::Not(HasSubstr("UpdateDriveStatus")));
    }
}

TEST_F(AccessMultiRequestTest, DryRunIsARolledBackSuccess) {
    for (const char* channel : {"--verbose", "--http"}) {
        SCOPED_TRACE(channel);
        sim->clear_request_log();
        const auto result =
            sim->vantel({channel, "--dry-run", "pdisk", "set", "--pdisk-ids", "[3:1]", "--status", "INACTIVE"}, kNoProxy);
        ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
        EXPECT_EQ(lines_of(result.stderr_text).back(), "success");
        const auto log = sim->request_log();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_THAT(log[1].at("request").get<std::string>(), HasSubstr("UpdateDriveStatus"));
        EXPECT_THAT(log[1].at("request").get<std::string>(), HasSubstr("Rollback: true"));
        if (std::string(channel) == "--verbose") {
            // The controller's answer: not applied, rolled back.
            EXPECT_THAT(result.stderr_text, HasSubstr("ErrorDescription: \""));
            EXPECT_THAT(result.stderr_text, HasSubstr("transaction rollback"));
        }
    }
    const auto listing = sim->vantel({"pdisk", "list", "--format", "json"}, kNoProxy);
    ASSERT_EQ(listing.exit_status, 0) << listing.stderr_text;
    for (const auto& row : nlohmann::json::parse(listing.stdout_text)) {
        EXPECT_NE(row.value("Status", std::string()), "INACTIVE") << row.dump();
    }
}

}  // namespace
}  // namespace vantel::testing
