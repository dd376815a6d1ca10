// Requests whose answer is lost on the way back, through a proxy in front of
// the simulator: a change is sent once and reported as possibly applied; a
// read is asked again as before; a connection that was refused sent nothing,
// so even a change moves on to the next host.

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/access_support.h"
#include "tests/change_support.h"
#include "tests/harness/answer_proxy.h"
#include "tests/harness/sim_fixture.h"
#include "tests/harness/text_files.h"

namespace vantel::testing {
namespace {

using ::testing::HasSubstr;
using nlohmann::json;

// The proxy's address; the simulator serves the cluster on 127.0.0.1.
constexpr const char* kProxyHost = "127.0.5.1";
// Addresses at which the simulator refuses connections. It serves every
// address of its ports from one socket, so its refusal is a reset as soon as
// the connection is accepted: before a gRPC call, whose channel never
// becomes ready, nothing was sent; an HTTP request may have been. Over HTTP
// these hosts are therefore named with a port at which nothing listens,
// where the kernel itself refuses.
const std::vector<std::string> kRefused = {"127.0.9.1", "127.0.9.2", "127.0.9.3", "127.0.9.4"};

// A port that was free a moment ago and that nothing listens on.
int port_nobody_listens_on() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("no free port for a refusing host");
    return ntohs(address.sin_port);
}

enum class Channel { grpc, http };

std::size_t count_requests(const SimProcess& sim, const std::function<bool(const json&)>& wanted) {
    std::size_t count = 0;
    for (const json& entry : sim.request_log()) {
        count += wanted(entry) ? 1 : 0;
    }
    return count;
}

bool is_request_with(const json& entry, bool (*has)(const TConfigRequest&)) {
    return entry.contains("request") && has(parse_request_text(entry["request"].get<std::string>()));
}

class LostAnswer : public ChangeTest {
protected:
    static void SetUpTestSuite() {
        SimOptions options;
        for (const std::string& host : kRefused) {
            options.args.insert(options.args.end(), {"--fault", host + "=refuse"});
        }
        start(options);
    }

    // Which answer the proxy loses, and how.
    struct Loss {
        std::string marker;
        AnswerProxy::Loss how;
    };

    static AnswerProxy::Options pass_through(int port, AnswerProxy::Protocol protocol) {
        AnswerProxy::Options options;
        options.listen_address = kProxyHost;
        options.listen_port = port;
        options.target_port = port;
        options.protocol = protocol;
        options.occurrence = 0;  // no request is the chosen one
        return options;
    }

    // Runs vantel with the proxy as the only endpoint; the proxy in front of
    // the channel in use loses the answer to the first request with the
    // marker, the other passes everything.
    static ProcessResult through_proxy(Channel channel, const Loss& loss, const std::vector<std::string>& words) {
        AnswerProxy::Options grpc = pass_through(sim->grpc_port(), AnswerProxy::Protocol::http2);
        AnswerProxy::Options mon = pass_through(sim->mon_port(), AnswerProxy::Protocol::http1);
        AnswerProxy::Options& lossy = channel == Channel::grpc ? grpc : mon;
        lossy.marker = loss.marker;
        lossy.occurrence = 1;
        lossy.loss = loss.how;
        const AnswerProxy grpc_proxy(grpc);
        const AnswerProxy mon_proxy(mon);
        std::vector<std::string> argv = {"-e", std::string(kProxyHost) + ":" + std::to_string(sim->mon_port()),
                                         "--grpc-port", std::to_string(sim->grpc_port()), "--mon-port",
                                         std::to_string(sim->mon_port()), "--http-timeout", "1"};
        if (channel == Channel::http) {
            argv.push_back("--http");
        }
        argv.insert(argv.end(), words.begin(), words.end());
        ProcessResult result = sim->vantel_raw(argv, kNoProxy);
        EXPECT_TRUE((channel == Channel::grpc ? grpc_proxy : mon_proxy).answer_lost()) << "the chosen answer never came";
        return result;
    }
};

bool adds_serial(const TConfigRequest& request) {
    return !request.rollback() && request.command_size() == 1 && request.command(0).has_adddriveserial();
}
bool defines_pool(const TConfigRequest& request) {
    return !request.rollback() && request.command_size() > 0 && request.command(0).has_definestoragepool();
}

// A change whose answer is lost has reached the controller: it is not sent
// again, and the operator learns that it may have been applied and where
// to look. Held back, the answer never comes (the HTTP timeout ends the
// wait); dropped, the connection closes as the answer begins.
TEST_F(LostAnswer, ChangeIsSentOnceAndReportedAsPossiblyApplied) {
    const struct {
        const char* name;
        Channel channel;
        AnswerProxy::Loss loss;
        std::vector<std::string> words;
        const char* marker;  // in the change request only
        bool (*is_change)(const TConfigRequest&);
        const char* check;
        std::function<bool(const json& state)> applied;
    } cases[] = {
        {"add-by-serial over gRPC, dropped", Channel::grpc, AnswerProxy::Loss::drop,
         {"pdisk", "add-by-serial", "--serial", "SN-LOST", "--box", "1"}, "SN-LOST", adds_serial,
         "`vantel pdisk list`",
         [](const json& state) { return state.dump().find("SN-LOST") != std::string::npos; }},
        {"add-by-serial over HTTP, held back", Channel::http, AnswerProxy::Loss::hold,
         {"pdisk", "add-by-serial", "--serial", "SN-LOST", "--box", "1"}, "SN-LOST", adds_serial,
         "`vantel pdisk list`",
         [](const json& state) { return state.dump().find("SN-LOST") != std::string::npos; }},
        {"group add over gRPC, dropped", Channel::grpc, AnswerProxy::Loss::drop,
         {"group", "add", "--pool-name", "block42", "--groups", "1"}, "block42", defines_pool, "`vantel pool list`",
         [](const json& state) { return state["base_config"]["Group"].size() == initial["base_config"]["Group"].size() + 1; }},
        {"group add over HTTP, dropped", Channel::http, AnswerProxy::Loss::drop,
         {"group", "add", "--pool-name", "block42", "--groups", "1"}, "block42", defines_pool, "`vantel pool list`",
         [](const json& state) { return state["base_config"]["Group"].size() == initial["base_config"]["Group"].size() + 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->load_scenario(initial.dump());
        sim->clear_request_log();
        const ProcessResult result =
            through_proxy(c.channel, {.marker = c.marker, .how = c.loss}, c.words);
        EXPECT_EQ(result.exit_status, 1);
        const auto lines = lines_of(result.stderr_text);
        ASSERT_EQ(lines.size(), 2u) << result.stderr_text;
        EXPECT_THAT(lines[0], ::testing::StartsWith(std::string("WARNING: failed to fetch data from host ") +
                                                    kProxyHost));
        EXPECT_THAT(lines[1], ::testing::StartsWith(std::string("Connection Error: No answer from host ") +
                                                    kProxyHost + ": "));
        EXPECT_THAT(lines[1], ::testing::EndsWith(std::string("; the request may have been applied; check with ") +
                                                  c.check));
        EXPECT_EQ(count_requests(*sim, [&](const json& entry) { return is_request_with(entry, c.is_change); }), 1u);
        EXPECT_TRUE(c.applied(state()));
    }
}

// The controller's own "down" page is a change like any other.
TEST_F(LostAnswer, SetDownIsSentOnce) {
    const ProcessResult result = through_proxy(
        Channel::http, {.marker = "page=SetDown", .how = AnswerProxy::Loss::hold},
        {"group", "state", "--group-ids", "2147483648", "--down"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.stderr_text,
                HasSubstr("the request may have been applied; check with `vantel group state --query --group-ids "
                          "2147483648`\n"));
    EXPECT_EQ(count_requests(*sim, [](const json& entry) { return request_param(entry, "page") == "SetDown"; }), 1u);
    const ProcessResult query = run({"group", "state", "--group-ids", "2147483648", "--query"});
    EXPECT_EQ(query.stdout_text, "GroupId# 2147483648 Down# True PersistedDown# False\n");
}

// A read is safe to repeat: the lost answer costs one attempt, as before.
TEST_F(LostAnswer, SnapshotReadIsAskedAgain) {
    const struct {
        const char* name;
        Channel channel;
        AnswerProxy::Loss loss;
        const char* marker;
    } cases[] = {
        {"gRPC, dropped", Channel::grpc, AnswerProxy::Loss::drop, ""},  // the first call
        {"HTTP, held back", Channel::http, AnswerProxy::Loss::hold, "tablets/app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clear_request_log();
        const ProcessResult result =
            through_proxy(c.channel, {.marker = c.marker, .how = c.loss}, {"pdisk", "list", "--format", "json"});
        EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
        const auto lines = lines_of(result.stderr_text);
        ASSERT_EQ(lines.size(), 1u) << result.stderr_text;
        EXPECT_THAT(lines[0], ::testing::StartsWith(std::string("WARNING: failed to fetch data from host ") +
                                                    kProxyHost));
        EXPECT_FALSE(json::parse(result.stdout_text).empty());
        EXPECT_EQ(snapshot_reads(*sim), 2);
    }
}

// Attempts on refused hosts sent nothing, so a change goes on to the next
// host and is applied once. The hosts come in random order, so runs repeat
// until one met a refusal for the change itself (four hosts in five refuse).
TEST_F(LostAnswer, RefusedConnectionMovesAChangeToTheNextHost) {
    std::vector<std::string> endpoints;
    const int refusing_port = port_nobody_listens_on();
    for (const std::string& host : kRefused) {
        endpoints.insert(endpoints.end(), {"-e", host + ":" + std::to_string(refusing_port)});
    }
    endpoints.insert(endpoints.end(), {"-e", sim->endpoint(), "--grpc-port", std::to_string(sim->grpc_port()),
                                       "--mon-port", std::to_string(sim->mon_port()), "--verbose"});
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::regex attempt;  // a verbose line of one attempt of the change, naming the host
        std::function<std::size_t()> changes;
    } cases[] = {
        {"pdisk set over gRPC",
         {"pdisk", "set", "--pdisk-ids", "[2:1]", "--status", "INACTIVE"},
         std::regex(R"(INFO: issuing BlobStorageConfig\(<<< .*UpdateDriveStatus.* >>>\) @([0-9.]+):.*)"),
         [] {
             return count_requests(*sim, [](const json& entry) {
                 return is_request_with(entry, [](const TConfigRequest& r) {
                     return r.command_size() == 1 && r.command(0).has_updatedrivestatus();
                 });
             });
         }},
        {"group state --down over HTTP",
         {"group", "state", "--group-ids", "2147483648", "--down"},
         std::regex(R"(INFO: fetching https?://([0-9.]+):[0-9]+/tablets/app\?.*page=SetDown.*)"),
         [] { return count_requests(*sim, [](const json& entry) { return request_param(entry, "page") == "SetDown"; }); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool met_refusal = false;
        for (int run_number = 0; run_number < 20 && !met_refusal; ++run_number) {
            sim->load_scenario(initial.dump());
            sim->clear_request_log();
            std::vector<std::string> argv = endpoints;
            argv.insert(argv.end(), c.words.begin(), c.words.end());
            const ProcessResult result = sim->vantel_raw(argv, kNoProxy);
            ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
            ASSERT_EQ(c.changes(), 1u);
            std::vector<std::string> hosts;
            for (const std::string& line : lines_of(result.stderr_text)) {
                std::smatch m;
                if (std::regex_match(line, m, c.attempt)) {
                    hosts.push_back(m[1]);
                }
            }
            // Refused hosts first, then the one that answered.
            ASSERT_FALSE(hosts.empty()) << result.stderr_text;
            EXPECT_EQ(hosts.back(), "127.0.0.1");
            for (std::size_t i = 0; i + 1 < hosts.size(); ++i) {
                EXPECT_NE(std::find(kRefused.begin(), kRefused.end(), hosts[i]), kRefused.end()) << hosts[i];
            }
            met_refusal = hosts.size() > 1;
        }
        EXPECT_TRUE(met_refusal);
    }
}

}  // namespace
}  // namespace vantel::testing
