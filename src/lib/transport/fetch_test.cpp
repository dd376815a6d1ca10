/*
 * Checks how fetch and invoke_grpc choose hosts, retry, cache and build requests, without a
 * network. Each test sets endpoints and connection settings, may give the fixture's transport a
 * handler that answers or throws, and then makes calls. The results are read from the requests the
 * transport recorded, the set of bad hosts and the captured stderr. Where a test installs no
 * handler, its calls fail as if the connection were refused. Settings and handlers have to be in
 * place before the call they are meant to affect.
 */
#include "lib/transport/fetch.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/commands/errors.h"
#include "lib/common/access_test_support.h"
#include "lib/transport/grpc_invoke.h"
#include "lib/common/netloc.h"
#include "proto/client.pb.h"

namespace vantel {
namespace {

using ::testing::HasSubstr;
using testing::AccessTest;
using testing::grpc_host;
using testing::url_host;

// A newline at the end of the text adds no empty last element, so the size equals the number of
// messages printed and tests can compare it with the number of attempts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Compared word for word with the line printed after the fifth failed HTTP attempt, so a change to
// the message must be made here as well.
constexpr const char* kHint =
    "HINT: consider trying different protocol for endpoints when experiencing massive fetch failures from "
    "different hosts";

// Adds nothing to AccessTest; the separate name groups the HTTP tests, as GrpcTest does for the
// gRPC ones.
class FetchTest : public AccessTest {};

// The default options do not declare the page repeatable, yet a refused connection is retried,
// because it proves that nothing was sent.
TEST_F(FetchTest, RefusedHostIsTriedFiveTimesThenConnectionError) {
    use_endpoints({"127.0.0.1"});
    ::testing::internal::CaptureStderr();
    // The inner catch checks the message and throws again so that EXPECT_THROW can check the type;
    // without the second throw the macro would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                fetch("viewer/json/sysinfo");
            } catch (const ConnectionError& error) {
                EXPECT_STREQ(error.what(), "Can't connect to specified addresses");
                throw;
            }
        },
        ConnectionError);
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    // Five warnings and one hint. The fetch policy's retries = 5 counts every attempt, the first
    // included, so there are five requests and not six. This must be an ASSERT, as the lines are
    // indexed below.
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i],
                  "WARNING: failed to fetch data from host 127.0.0.1 in fetch: Failed to connect: Connection refused");
    }
    EXPECT_EQ(lines[5], kHint);
    EXPECT_EQ(transport->http_requests.size(), 5u);
    EXPECT_EQ(bad_hosts(), std::set<std::string>{"127.0.0.1"});
}

// Quiet mode drops both the warnings and the hint but leaves the retries alone: there are still
// five requests.
TEST_F(FetchTest, QuietSuppressesWarnings) {
    use_endpoints({"127.0.0.1"});
    connection_params().quiet = true;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(fetch("viewer/json/sysinfo"), ConnectionError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(transport->http_requests.size(), 5u);
}

TEST_F(FetchTest, BadHostIsAvoidedForTheRestOfTheRun) {
    use_endpoints({"127.0.0.1", "127.0.0.2", "127.0.0.3"});
    // Only one of the three hosts refuses. A fetch that picks it marks it bad and retries on
    // another host, so the calls below return normally and the failure shows only in bad_hosts().
    transport->on_http = [](const HttpRequest& request) -> std::string {
        if (url_host(request.url) == "127.0.0.2") {
            throw HttpTransportError("Connection refused", Delivery::not_sent);
        }
        return "{}";
    };
    connection_params().quiet = true;
    // Keep asking until the bad host has been picked once (random order).
    for (int i = 0; i < 200 && bad_hosts().empty(); ++i) {
        fetch("viewer/json/sysinfo");
    }
    ASSERT_EQ(bad_hosts(), std::set<std::string>{"127.0.0.2"});
    // Forgets the requests of the search phase, so that the counts below cover only calls made
    // after the host was marked.
    transport->http_requests.clear();
    for (int i = 0; i < 50; ++i) {
        fetch("viewer/json/sysinfo");
    }
    std::set<std::string> used;
    for (const auto& request : transport->http_requests) {
        used.insert(url_host(request.url));
    }
    // Exactly one request per fetch means that no attempt failed, so the bad host was not even
    // tried first and then replaced.
    EXPECT_EQ(transport->http_requests.size(), 50u);
    EXPECT_EQ(used, (std::set<std::string>{"127.0.0.1", "127.0.0.3"}));
}

// A bad mark is a preference and not a ban: when no good host is left, the choice falls back to
// all endpoints. Otherwise one short outage would make the rest of the run fail.
TEST_F(FetchTest, AllHostsBadStillChoosesAmongAll) {
    use_endpoints({"127.0.0.1", "127.0.0.2"});
    connection_params().quiet = true;
    EXPECT_THROW(fetch("x"), ConnectionError);  // five refusals mark both
    ASSERT_EQ(bad_hosts().size(), 2u);
    transport->on_http = [](const HttpRequest&) { return std::string("[1]"); };
    EXPECT_EQ(fetch("x"), nlohmann::json::parse("[1]"));
}

TEST_F(FetchTest, ExplicitHostIsTheOnlyOneTriedEvenWhenBad) {
    use_endpoints({"127.0.0.1", "127.0.0.2"});
    connection_params().quiet = true;
    FetchOptions options;
    options.explicit_host = "127.0.0.2";
    EXPECT_THROW(fetch("x", options), ConnectionError);
    // Only the explicit host is marked, which shows that the retries stayed on it and did not move
    // to 127.0.0.1.
    ASSERT_EQ(bad_hosts(), std::set<std::string>{"127.0.0.2"});
    transport->http_requests.clear();
    transport->on_http = [](const HttpRequest&) { return std::string("{}"); };
    fetch("x", options);
    ASSERT_EQ(transport->http_requests.size(), 1u);
    EXPECT_EQ(url_host(transport->http_requests[0].url), "127.0.0.2");
}

TEST_F(FetchTest, OnlyTransportErrorsMarkAHostBad) {
    use_endpoints({"127.0.0.1"});
    connection_params().quiet = true;
    FetchOptions read;
    // A body that does not parse has already been answered by the node, so without this the fetch
    // would stop after one attempt instead of using all five.
    read.repeat = repeatable();
    // Decoding runs inside the attempt, so a body that is not JSON fails that attempt and is
    // retried like a connection error, but says nothing against the host's connection.
    transport->on_http = [](const HttpRequest&) { return std::string("not json"); };
    EXPECT_THROW(fetch("x", read), ConnectionError);
    // The exception's type decides, not its text: this is a plain runtime_error and not an
    // HttpTransportError, so the host stays unmarked although the message speaks of a timeout.
    transport->on_http = [](const HttpRequest&) -> std::string { throw std::runtime_error("read timed out"); };
    EXPECT_THROW(fetch_raw("x", read), ConnectionError);
    // Two fetches with five attempts each.
    EXPECT_EQ(transport->http_requests.size(), 10u);
    EXPECT_TRUE(bad_hosts().empty());
}

// A page that changes something is asked again only after a failure that
// sent nothing; the bad-host rule stays as for any page.
TEST_F(FetchTest, APageNotSafeToRepeatIsAskedAgainOnlyWhenNothingWasSent) {
    // The three failures differ in what they tell about delivery: refused means nothing was sent,
    // timed_out that something may have been, and not_json that an answer came back but could not
    // be used.
    enum class Failure { refused, timed_out, not_json };
    // Attempts depend on both safe and failure, while marks_bad depends on the failure alone. A
    // timed-out read is tried 5 times and a timed-out change once, but both mark the host.
    const struct {
        const char* name;
        bool safe;
        Failure failure;
        std::size_t attempts;
        bool answer_lost;
        bool marks_bad;
    } cases[] = {
        {"read, timed out", true, Failure::timed_out, 5, false, true},
        {"read, not JSON", true, Failure::not_json, 5, false, false},
        {"change, refused", false, Failure::refused, 5, false, true},
        {"change, timed out", false, Failure::timed_out, 1, true, true},
        {"change, not JSON", false, Failure::not_json, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use_endpoints({"127.0.0.1"});
        clear_bad_hosts_for_tests();
        transport->http_requests.clear();
        transport->on_http = [&c](const HttpRequest&) -> std::string {
            switch (c.failure) {
                case Failure::refused:
                    throw HttpTransportError("Connection refused", Delivery::not_sent);
                case Failure::timed_out:
                    throw HttpTransportError("Read timed out. (read timeout=5)", Delivery::maybe_sent);
                case Failure::not_json:
                    // Leaves the switch and reaches the return below, which delivers a body that
                    // the JSON decoder refuses.
                    break;
            }
            return "not json";
        };
        FetchOptions options;
        // The text given to sent_once comes back at the end of the AnswerLostError message,
        // telling the user how to find out whether the change was applied.
        options.repeat = c.safe ? repeatable() : sent_once("`vantel group state --query`");
        ::testing::internal::CaptureStderr();
        try {
            fetch("tablets/app", options);
            // Records a failure without throwing, so the checks after the handlers still run for
            // this case.
            ADD_FAILURE() << "no error";
        } catch (const AnswerLostError& error) {
            EXPECT_TRUE(c.answer_lost);
            // Only the start and the end of the message are compared; the part between them is
            // left open.
            EXPECT_THAT(error.what(), ::testing::StartsWith("No answer from host 127.0.0.1: "));
            EXPECT_THAT(error.what(), ::testing::EndsWith(
                                          "; the request may have been applied; check with `vantel group state --query`"));
        } catch (const ConnectionError& error) {
            EXPECT_FALSE(c.answer_lost);
            EXPECT_STREQ(error.what(), "Can't connect to specified addresses");
        }
        const auto lines = lines_of(::testing::internal::GetCapturedStderr());
        EXPECT_EQ(transport->http_requests.size(), c.attempts);
        // One WARNING per attempt; the hint to change protocols only after the fifth.
        ASSERT_EQ(lines.size(), c.attempts + (c.answer_lost ? 0 : 1));
        // Compares two truth values: the last line is the hint exactly when all five attempts were
        // used up. The size check above ensures at least one line, so back() is valid.
        EXPECT_EQ(lines.back() == kHint, !c.answer_lost);
        EXPECT_EQ(bad_hosts().contains("127.0.0.1"), c.marks_bad);
        for (const HttpRequest& request : transport->http_requests) {
            // The flag is the opposite of repeat.safe and is set again for each attempt, so the
            // five tries of the refused change all ask for a fresh connection.
            EXPECT_EQ(request.fresh_connection, !c.safe);
        }
    }
}

TEST_F(FetchTest, RequestCarriesSettingsAndHeaders) {
    use_endpoints({"https://127.0.0.1:9443"});
    auto& params = connection_params();
    params.token = "secret";
    params.token_type = "Bearer";
    params.http_timeout = 11;
    params.insecure = true;
    const auto ca = home() / "ca.pem";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before fetch reads the file.
    std::ofstream(ca) << "PEM";
    params.cafile = ca.string();
    // The control byte checks that fetch_raw hands the body back unchanged, with no decoding.
    transport->on_http = [](const HttpRequest&) { return std::string("raw\x01"); };

    FetchOptions options;
    options.params = {{"TabletID", "1"}, {"exec", "1"}};
    options.method = "POST";
    options.data = "body";
    options.content_type = "application/x-protobuf";
    options.accept = "application/x-protobuf";
    EXPECT_EQ(fetch_raw("tablets/app", options), "raw\x01");

    ASSERT_EQ(transport->http_requests.size(), 1u);
    const HttpRequest& request = transport->http_requests[0];
    EXPECT_EQ(request.url, "https://127.0.0.1:9443/tablets/app?TabletID=1&exec=1");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "body");
    // Copied into a map so that the comparison does not depend on the order in which the headers
    // were added.
    const std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Authorization", "Bearer secret"},
                                                           {"Content-Type", "application/x-protobuf"},
                                                           {"Accept", "application/x-protobuf"}}));
    EXPECT_EQ(request.timeout_seconds, 11);
    EXPECT_TRUE(request.insecure);
    EXPECT_EQ(request.ca_data, "PEM");
    // The form is name:port:address. Here the name is itself an address, so both ends look alike;
    // the next test tells them apart.
    EXPECT_EQ(request.resolve, "127.0.0.1:9443:127.0.0.1");
}

TEST_F(FetchTest, HttpsChecksTheEndpointNameWhileUsingTheCachedAddress) {
    // Fills the address cache through the given resolver, so that fetch later finds this address
    // for the name and port. The port has to match the endpoint's.
    get_netloc("node-a.example", 9443, [](const std::string&, int) { return std::string("[fd00::5]:9443"); });
    use_endpoints({"https://node-a.example:9443", "plain.example:8080"});
    get_netloc("plain.example", 8080, [](const std::string&, int) { return std::string("10.0.0.1:8080"); });
    connection_params().verbose = true;
    transport->on_http = [](const HttpRequest&) { return std::string("{}"); };
    ::testing::internal::CaptureStderr();
    FetchOptions options;
    // Given without a port; 9443 is taken from the endpoint with this host name.
    options.explicit_host = "node-a.example";
    fetch("x", options);
    options.explicit_host = "plain.example";
    fetch("x", options);
    // The trace is printed before the URL is rewritten for the certificate check, so it shows the
    // cached address while the recorded request below shows the name.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "INFO: fetching https://[fd00::5]:9443/x\nINFO: fetching https://10.0.0.1:8080/x\n");
    ASSERT_EQ(transport->http_requests.size(), 2u);
    EXPECT_EQ(transport->http_requests[0].url, "https://node-a.example:9443/x");
    // The port is cut off at the last colon, since an IPv6 address has colons of its own:
    // "[fd00::5]:9443" becomes "[fd00::5]".
    EXPECT_EQ(transport->http_requests[0].resolve, "node-a.example:9443:[fd00::5]");
    // The second endpoint took the first one's scheme.
    EXPECT_EQ(transport->http_requests[1].url, "https://plain.example:8080/x");
    EXPECT_EQ(transport->http_requests[1].resolve, "plain.example:8080:10.0.0.1");
}

TEST_F(FetchTest, NoAuthorizationWithoutToken) {
    use_endpoints({"127.0.0.1"});
    transport->on_http = [](const HttpRequest&) { return std::string("{}"); };
    // The token is optional, and fetch leaves the header out both when it is absent and when it is
    // empty.
    for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        connection_params().token = token;
        fetch("x");
        EXPECT_TRUE(transport->http_requests.back().headers.empty());
    }
}

TEST_F(FetchTest, UnreadableCaFileFailsHttpsAttemptsWithoutMarkingTheHost) {
    use_endpoints({"https://127.0.0.1"});
    connection_params().quiet = true;
    connection_params().cafile = (home() / "missing.pem").string();
    // This handler would answer any request, so the error can only come from building the request,
    // before the transport is reached.
    transport->on_http = [](const HttpRequest&) { return std::string("{}"); };
    EXPECT_THROW(fetch("x"), ConnectionError);
    // Reading the CA file throws while the request is built. fetch turns that into a failure with
    // nothing sent, so it is retried, but the transport sees no request and the host is not
    // blamed.
    EXPECT_TRUE(transport->http_requests.empty());
    EXPECT_TRUE(bad_hosts().empty());
}

TEST_F(FetchTest, VerboseTracesTheUrlOnly) {
    use_endpoints({"127.0.0.1"});
    connection_params().verbose = true;
    connection_params().token = "secret";
    transport->on_http = [](const HttpRequest&) { return std::string("{}"); };
    ::testing::internal::CaptureStderr();
    FetchOptions options;
    options.params = {{"node_id", "1,2"}};
    fetch("viewer/json/sysinfo", options);
    // The whole output is compared, so a token printed anywhere would fail the test. The comma in
    // the value is percent-encoded, and port 8765 is filled in because the endpoint names none.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "INFO: fetching http://127.0.0.1:8765/viewer/json/sysinfo?node_id=1%2C2\n");
}

TEST_F(FetchTest, CachedOnlyWhenAskedExplicitly) {
    use_endpoints({"127.0.0.1"});
    int served = 0;
    // Every request that reaches the transport gets the next number, and a bare number is valid
    // JSON. A repeated number therefore means a cache hit.
    transport->on_http = [&served](const HttpRequest&) { return std::to_string(++served); };
    EXPECT_EQ(fetch("x"), 1);
    EXPECT_EQ(fetch("x"), 2);  // the default does not cache

    FetchOptions cached_options;
    cached_options.cache = true;
    cached_options.params = {{"a", "1"}, {"b", "2"}};
    EXPECT_EQ(fetch("x", cached_options), 3);
    // The same parameters in another order must find the same entry, so the answer stays 3.
    cached_options.params = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(fetch("x", cached_options), 3);
    EXPECT_EQ(fetch_raw("x", cached_options), "4");  // another format, another entry
    // The explicit host is part of the key, so an answer obtained without one is not reused for a
    // caller that names a node.
    cached_options.explicit_host = "127.0.0.1";
    EXPECT_EQ(fetch("x", cached_options), 5);

    flush_cache();
    cached_options.explicit_host.reset();
    // These are the options that gave 3 before; getting 6 shows that the flush removed the entry.
    EXPECT_EQ(fetch("x", cached_options), 6);
}

TEST_F(FetchTest, ConcurrentCallersShareCachesAndBadHosts) {
    use_endpoints({"127.0.0.1", "127.0.0.2"});
    connection_params().quiet = true;
    // Called from several threads at once, so it captures nothing and only reads its argument.
    transport->on_http = [](const HttpRequest& request) -> std::string {
        if (url_host(request.url) == "127.0.0.2") {
            throw HttpTransportError("Connection refused", Delivery::not_sent);
        }
        return "{\"ok\": true}";
    };
    std::vector<std::thread> threads;
    std::atomic<int> good = 0;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&good, t] {
            for (int i = 0; i < 20; ++i) {
                FetchOptions options;
                if (t % 2 == 0) {
                    options.cache = true;  // the others hit a host on every call
                }
                // 20 is a multiple of 5, so the value is i % 5 whatever the thread: t = 3 and i =
                // 7 give 67 % 5 = 2. All threads thus compete for the same five keys.
                options.params = {{"n", std::to_string((t * 20 + i) % 5)}};
                if (fetch("x", options).at("ok") == true) {
                    ++good;
                }
            }
        });
    }
    // The threads use good by reference, and destroying a joinable thread ends the program, so all
    // are joined before the result is read.
    for (auto& thread : threads) {
        thread.join();
    }
    // 8 threads times 20 calls; each call must succeed, whether it was cached or retried.
    EXPECT_EQ(good, 160);
    EXPECT_EQ(bad_hosts(), std::set<std::string>{"127.0.0.2"});
}

class GrpcTest : public AccessTest {};

// Unlike a refused HTTP connection, a failed gRPC call leaves the host unmarked, so later attempts
// may pick either host again.
TEST_F(GrpcTest, FailedCallsRetryWithoutMarkingHosts) {
    use_endpoints({"127.0.0.1", "127.0.0.2"});
    ::testing::internal::CaptureStderr();
    NSorvanClient::TBlobStorageConfigRequest request;
    EXPECT_THROW(invoke_grpc<NSorvanClient::TResponse>("BlobStorageConfig", request, repeatable()), ConnectionError);
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    ASSERT_EQ(lines.size(), 5u);  // no HINT for gRPC
    for (const auto& line : lines) {
        // The host is chosen at random, so the pattern accepts both addresses.
        EXPECT_THAT(line, ::testing::MatchesRegex("WARNING: failed to fetch data from host 127\\.0\\.0\\.[12] in "
                                                  "invoke_grpc: Can't connect to specified addresses by gRPC "
                                                  "protocol"));
    }
    EXPECT_EQ(transport->grpc_requests.size(), 5u);
    EXPECT_TRUE(bad_hosts().empty());
}

TEST_F(GrpcTest, CallGoesToGrpcPortWithSerializedRequest) {
    use_endpoints({"127.0.0.1"});
    connection_params().grpc_port = 2200;
    NSorvanClient::TResponse answer;
    answer.set_status(1);
    transport->on_grpc = [&answer](const GrpcRequest&) { return answer.SerializeAsString(); };
    NSorvanClient::TBlobStorageConfigRequest request;
    request.set_domain(1);
    const auto response = invoke_grpc<NSorvanClient::TResponse>("BlobStorageConfig", request, repeatable());
    EXPECT_EQ(response.status(), 1u);
    ASSERT_EQ(transport->grpc_requests.size(), 1u);
    const GrpcRequest& call = transport->grpc_requests[0];
    // The endpoint names no port, so the configured gRPC port is used and not the HTTP one.
    EXPECT_EQ(call.target, "127.0.0.1:2200");
    EXPECT_EQ(call.method_path, "/NSorvanClient.TGRpcServer/BlobStorageConfig");
    EXPECT_EQ(call.body, request.SerializeAsString());
    EXPECT_FALSE(call.tls);
}

// The grpcs scheme of the endpoint alone turns TLS on, and the CA file's content, not its path, is
// what reaches the transport.
TEST_F(GrpcTest, GrpcsProtocolSelectsTlsWithCaData) {
    use_endpoints({"grpcs://127.0.0.1"});
    const auto ca = home() / "ca.pem";
    std::ofstream(ca) << "PEM";
    connection_params().cafile = ca.string();
    transport->on_grpc = [](const GrpcRequest&) { return std::string(); };
    invoke_grpc<NSorvanClient::TResponse>("BlobStorageConfig", NSorvanClient::TBlobStorageConfigRequest(), repeatable());
    ASSERT_EQ(transport->grpc_requests.size(), 1u);
    EXPECT_TRUE(transport->grpc_requests[0].tls);
    EXPECT_EQ(transport->grpc_requests[0].root_certs, "PEM");
}

TEST_F(GrpcTest, ExplicitHostOnly) {
    use_endpoints({"127.0.0.1", "127.0.0.2"});
    connection_params().quiet = true;
    EXPECT_THROW(invoke_grpc<NSorvanClient::TResponse>("BlobStorageConfig", NSorvanClient::TBlobStorageConfigRequest(),
                                                       repeatable(), "127.0.0.9"),
                 ConnectionError);
    for (const auto& call : transport->grpc_requests) {
        EXPECT_EQ(grpc_host(call), "127.0.0.9");
    }
}

TEST_F(GrpcTest, VerboseTraceBlanksTheToken) {
    use_endpoints({"127.0.0.1"});
    connection_params().verbose = true;
    NSorvanClient::TResponse answer;
    answer.set_status(1);
    transport->on_grpc = [&answer](const GrpcRequest&) { return answer.SerializeAsString(); };
    NSorvanClient::TBlobStorageConfigRequest request;
    request.set_domain(1);
    request.set_securitytoken("secret");
    ::testing::internal::CaptureStderr();
    invoke_grpc<NSorvanClient::TResponse>("BlobStorageConfig", request, repeatable());
    const std::string trace = ::testing::internal::GetCapturedStderr();
    // One line is printed before the call and one after it. The token field keeps its name but
    // loses its value.
    EXPECT_EQ(trace,
              "INFO: issuing BlobStorageConfig(<<< Domain: 1 SecurityToken: \"\" >>>) @127.0.0.1:2135 protocol http\n"
              "INFO: result <<< Status: 1 >>>\n");
    // The request that went out still carries the token.
    NSorvanClient::TBlobStorageConfigRequest sent;
    // Parses the recorded body again to show that blanking the token for the trace did not touch
    // the request being sent.
    ASSERT_TRUE(sent.ParseFromString(transport->grpc_requests.at(0).body));
    EXPECT_EQ(sent.securitytoken(), "secret");
}

TEST_F(GrpcTest, VerboseFailureTrace) {
    use_endpoints({"127.0.0.1"});
    connection_params().verbose = true;
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(
        invoke_grpc<NSorvanClient::TResponse>("BlobStorageConfig", NSorvanClient::TBlobStorageConfigRequest(), repeatable()),
        ConnectionError);
    const auto lines = lines_of(::testing::internal::GetCapturedStderr());
    // Five attempts with three lines each: the call, the transport's error and the retry warning.
    // The first three lines belong to the first attempt.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "INFO: issuing BlobStorageConfig(<<<  >>>) @127.0.0.1:2135 protocol http");
    // The verbose trace gives the transport's own error text, while the warning that follows uses
    // the general message for a failed gRPC call.
    EXPECT_EQ(lines[1], "ERROR: exception failed to connect to all addresses");
    EXPECT_THAT(lines[2], HasSubstr("WARNING: failed to fetch data from host 127.0.0.1 in invoke_grpc"));
}

}  // namespace
}  // namespace vantel
