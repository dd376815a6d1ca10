/*
 * Follows command-line options into the shared settings object and out again as endpoint records,
 * tokens, CA bytes and URLs. Tests of option handling fill a ParsedArgs, run apply_args and read
 * connection_params() back, while endpoint texts are parsed on throwaway ConnectionParams objects.
 * The shared object outlives a single apply_args call, so the token and number tables assign a
 * fresh one before each case. Host-and-port resolution and its cache are checked here too.
 */
#include "lib/common/connection_params.h"

#include <cstdio>
#include <fstream>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/arg_parser/process_exit.h"
#include "lib/common/access_test_support.h"
#include "lib/common/netloc.h"

namespace vantel {
namespace {

using testing::AccessTest;
using testing::host_access_args;

// tmpfile() opens in binary mode, so line ends such as CRLF reach the token reader unchanged. The
// rewind puts the reader at the first byte, and the shared_ptr closes the file when its last copy
// goes.
FileArg text_file(const std::string& contents) {
    std::FILE* file = std::tmpfile();
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::rewind(file);
    return FileArg{"token", std::shared_ptr<std::FILE>(file, &std::fclose)};
}

class ConnectionParamsTest : public AccessTest {};

TEST_F(ConnectionParamsTest, EndpointTextsWithDefaults) {
    struct Case {
        const char* text;
        std::optional<std::string> mon_protocol;
        const char* protocol;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"https://node-a:9000", std::nullopt, "https", "node-a", 9000},
        {"node-a", std::nullopt, "http", "node-a", 8765},
        {"node-a", "https", "https", "node-a", 8765},
        {"node-a:1", "https", "https", "node-a", 1},
        {"grpcs://node-b", std::nullopt, "grpcs", "node-b", 8765},
        // The last "://" separates the scheme.
        {"x://y://node-c:5", std::nullopt, "x://y", "node-c", 5},
    };
    // A new object per case leaves the monitoring port at 8765, which is what a text without a
    // port must receive. With mon_protocol "https", "node-a:1" gives https, node-a and 1: only the
    // missing part is filled in.
    for (const auto& c : cases) {
        ConnectionParams params;
        params.mon_protocol = c.mon_protocol;
        EXPECT_EQ(params.make_endpoint_info(c.text), (EndpointInfo{c.protocol, c.host, c.port})) << c.text;
    }
}

TEST_F(ConnectionParamsTest, NonDecimalPortIsRejected) {
    // The texts fail for different reasons: no digits, trailing letters, a sign, a leading blank,
    // and numbers too large. 65536 is one past the highest port, and 999999999 fits an int but is
    // still no port.
    for (const char* text : {"a:", "a:12x", "a:-1", "a: 80", "a:99999999999999", "a:65536", "a:999999999"}) {
        EXPECT_THROW(ConnectionParams{}.make_endpoint_info(text), std::runtime_error) << text;
    }
}

TEST_F(ConnectionParamsTest, FirstEndpointProtocolBecomesDefault) {
    use_endpoints({"https://a", "b"});
    EXPECT_EQ(connection_params().endpoints.at("b").protocol, "https");
    EXPECT_EQ(connection_params().mon_protocol, "https");

    use_endpoints({"a", "https://b"});
    EXPECT_EQ(connection_params().mon_protocol, "http");
    EXPECT_EQ(connection_params().endpoints.at("a").protocol, "http");
    EXPECT_EQ(connection_params().endpoints.at("b").protocol, "https");
}

// The monitoring port also goes into the second key, so "a" is found as "a:9999" although its text
// named no port.
TEST_F(ConnectionParamsTest, MonitoringOptionsApplyToEndpoints) {
    ParsedArgs args = host_access_args({"a"});
    args.set("mon_protocol", Value("https"));
    args.set("mon_port", Value(9999));
    args.set("grpc_port", Value(3000));
    apply_args(args);
    const auto& params = connection_params();
    EXPECT_EQ(params.endpoints.at("a"), (EndpointInfo{"https", "a", 9999}));
    EXPECT_EQ(params.endpoints.at("a:9999"), (EndpointInfo{"https", "a", 9999}));
    EXPECT_EQ(params.grpc_port, 3000);
    EXPECT_EQ(params.domain, 1);
}

TEST_F(ConnectionParamsTest, EndpointsRegisteredUnderHostAndHostPort) {
    use_endpoints({"a:9000"});
    EXPECT_EQ(connection_params().hosts, std::set<std::string>{"a"});
    EXPECT_EQ(connection_params().endpoints.size(), 2u);
    EXPECT_EQ(connection_params().endpoints.at("a").port, 9000);
    EXPECT_EQ(connection_params().endpoints.at("a:9000").port, 9000);

    // Two ports on one host share the bare key "a", where the later endpoint wins with 9001.
    // "a:9000" keeps its own entry, and the host pool lists "a" once.
    use_endpoints({"a:9000", "a:9001", "b"});
    EXPECT_EQ(connection_params().hosts, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(connection_params().endpoints.at("a").port, 9001);
    EXPECT_EQ(connection_params().endpoints.at("a:9000").port, 9000);
}

// Each value differs from its default in ConnectionParams, so an option that is not copied shows
// up as a failure.
TEST_F(ConnectionParamsTest, CopiesFlagsAndTimeout) {
    ParsedArgs args = host_access_args({"a"});
    args.set("verbose", Value(true));
    args.set("quiet", Value(true));
    args.set("http", Value(true));
    args.set("insecure", Value(true));
    args.set("http_timeout", Value(17));
    args.set("cafile", Value("/ca.pem"));
    apply_args(args);
    const auto& params = connection_params();
    EXPECT_TRUE(params.verbose);
    EXPECT_TRUE(params.quiet);
    EXPECT_TRUE(params.http);
    EXPECT_TRUE(params.insecure);
    EXPECT_EQ(params.http_timeout, 17);
    EXPECT_EQ(params.cafile, "/ca.pem");
}

// An unset source means that it does not exist in that case, as opposed to existing without
// content. The last two fields are the expected outcome.
struct TokenCase {
    const char* name;
    std::optional<std::string> file;         // --token-file contents
    std::optional<std::string> env;          // PELK_TOKEN
    std::optional<std::string> home_file;    // ~/.pelk/token contents
    std::optional<std::string> token;
    std::string token_type;
};

// The file outranks the variable, which outranks the home file. The file's line loses just its
// line end, while the variable is stripped on both sides. One space splits type from token, so
// "Bearer abc" gives type Bearer and token abc; "a b c" has two spaces and stays whole under
// OAuth.
TEST_F(ConnectionParamsTest, TokenSourcesAndSplit) {
    const TokenCase cases[] = {
        {"file first line", "secret\nsecond\n", "env", "home", "secret", "OAuth"},
        {"file keeps blank before CRLF", "Bearer secret \r\n", std::nullopt, std::nullopt, "Bearer secret ", "OAuth"},
        {"trailing blank splits off an empty token", "secret \n", std::nullopt, std::nullopt, "", "secret"},
        {"empty file line wins", "\nnext\n", "env", "home", "", "OAuth"},
        {"file with type", "Bearer abc\n", std::nullopt, std::nullopt, "abc", "Bearer"},
        {"env stripped", std::nullopt, "  \tenv-token \n", "home", "env-token", "OAuth"},
        {"empty env wins over home", std::nullopt, "", "home", "", "OAuth"},
        {"env with type", std::nullopt, "Bearer xyz", std::nullopt, "xyz", "Bearer"},
        {"two spaces keep whole text", std::nullopt, "a b c", std::nullopt, "a b c", "OAuth"},
        {"home file", std::nullopt, std::nullopt, "\r\nhome-token\r\n", "", "OAuth"},
        {"home file stripped", std::nullopt, std::nullopt, "home-token\r\nrest", "home-token", "OAuth"},
        {"home file with type", std::nullopt, std::nullopt, "Basic q\n", "q", "Basic"},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "OAuth"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParsedArgs args = host_access_args({"a"});
        if (c.file) {
            args.set("token_file", Value(text_file(*c.file)));
        }
        // The variable has to be removed, not just left alone: a value from the previous case or
        // the calling shell would hide the home file.
        if (c.env) {
            ::setenv("PELK_TOKEN", c.env->c_str(), 1);
        } else {
            ::unsetenv("PELK_TOKEN");
        }
        // Clears the file of the previous case; otherwise "nothing" would still find "Basic q" and
        // report a token.
        std::filesystem::remove_all(home() / ".pelk");
        if (c.home_file) {
            std::filesystem::create_directories(home() / ".pelk");
            // The temporary stream closes at the end of this statement, so the contents are
            // written out before apply_args reads them.
            std::ofstream(home() / ".pelk" / "token", std::ios::binary) << *c.home_file;
        }
        // Without this reset, the type Basic of one case could survive into the next, which
        // expects OAuth.
        connection_params() = ConnectionParams{};
        apply_args(args);
        EXPECT_EQ(connection_params().token, c.token);
        EXPECT_EQ(connection_params().token_type, c.token_type);
    }
}

TEST_F(ConnectionParamsTest, InvalidSettingsEndTheRunBeforeAnyCommand) {
    ParsedArgs bad_token = host_access_args({"a"});
    // The bytes c3 a9 are one non-ASCII letter in UTF-8, and a token containing it must be
    // refused.
    bad_token.set("token_file", Value(text_file("caf\xc3\xa9\n")));
    for (const ParsedArgs& args : {bad_token, host_access_args({"a:http"})}) {
        ::testing::internal::CaptureStderr();
        // The exit arrives as a ProcessExit exception, so the test survives it. Reaching
        // ADD_FAILURE means that the settings were accepted.
        try {
            apply_args(args);
            ADD_FAILURE() << "no exit";
        } catch (const ProcessExit& exit) {
            EXPECT_EQ(exit.status, 1);
        }
        EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::StartsWith("ERROR: "));
    }
}

// Numbers must be checked at 64 bits before they are narrowed to int. Cut to 32 bits, the timeout
// 4294967297 would become 1 second and the port 4294975061 would become 7765, both plausible
// values. The limits are inclusive: port 65535 and timeout 2147483647 pass, one more fails.
TEST_F(ConnectionParamsTest, PortsAndTimeoutOutsideTheirFieldAreRefusedNotWrapped) {
    struct Case {
        const char* dest;
        const char* option;
        std::int64_t value;
        bool accepted;
    };
    // 4294969431 is 2^32 + 2135: cut to 32 bits it would be the default gRPC port.
    const Case cases[] = {
        {"grpc_port", "--grpc-port", 65535, true},
        {"grpc_port", "--grpc-port", 65536, false},
        {"grpc_port", "--grpc-port", 4294969431, false},
        {"grpc_port", "--grpc-port", -1, false},
        {"mon_port", "--mon-port", 0, true},
        {"mon_port", "--mon-port", 4294975061, false},
        {"http_timeout", "--http-timeout", 2147483647, true},
        {"http_timeout", "--http-timeout", 2147483648, false},
        {"http_timeout", "--http-timeout", 4294967297, false},
        {"http_timeout", "--http-timeout", -5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + std::to_string(c.value));
        ParsedArgs args = host_access_args({"a"});
        args.set(c.dest, Value(static_cast<long long>(c.value)));
        connection_params() = ConnectionParams{};
        ::testing::internal::CaptureStderr();
        // Stays 0 when apply_args returns normally, which is how an accepted value is recognised.
        int status = 0;
        try {
            apply_args(args);
        } catch (const ProcessExit& exit) {
            status = exit.status;
        }
        // Capturing ends here on both paths, because gtest allows one stderr capture at a time and
        // the next case starts another.
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (c.accepted) {
            EXPECT_EQ(status, 0) << err;
        } else {
            EXPECT_EQ(status, 1);
            // The message must show the number as given, not its narrowed form.
            EXPECT_EQ(err, "ERROR: Invalid " + std::string(c.option) + " value " + std::to_string(c.value) + "\n");
        }
    }
}

TEST_F(ConnectionParamsTest, CaDataIsReadOnce) {
    const auto path = home() / "ca.pem";
    std::ofstream(path) << "first";
    auto& params = connection_params();
    // A call without cafile must not count as the one read: the path set next still has to be
    // loaded.
    EXPECT_EQ(params.get_cafile_data(), std::nullopt);
    params.cafile = path.string();
    EXPECT_EQ(params.get_cafile_data(), "first");
    // Replaces the file's contents; the bytes already held must still be returned.
    std::ofstream(path) << "second";
    EXPECT_EQ(params.get_cafile_data(), "first");

    // Needs its own object, since the shared one already holds CA bytes and would answer without
    // opening the missing file.
    ConnectionParams unreadable;
    unreadable.cafile = (home() / "missing.pem").string();
    EXPECT_THROW(unreadable.get_cafile_data(), std::runtime_error);
}

TEST_F(ConnectionParamsTest, NetlocIsNumericWithBracketedIpv6) {
    EXPECT_EQ(resolve_netloc("127.0.0.1", 80), "127.0.0.1:80");
    // The brackets keep the colons of the address apart from the one before the port.
    EXPECT_EQ(resolve_netloc("::1", 8765), "[::1]:8765");
    // The top-level name "invalid" is reserved and never resolves; the final dot keeps search
    // domains from being appended.
    EXPECT_THROW(resolve_netloc("name.invalid.", 80), std::runtime_error);
}

// The fake resolver counts its calls. A repeated host and port must be answered from the cache,
// while port 8766 needs a new call because the port is part of both key and result.
TEST_F(ConnectionParamsTest, NetlocIsResolvedOncePerHostAndPort) {
    int calls = 0;
    const NameResolver resolver = [&calls](const std::string&, int port) {
        ++calls;
        return "[fd00::7]:" + std::to_string(port);
    };
    EXPECT_EQ(get_netloc("cache-test-host", 8765, resolver), "[fd00::7]:8765");
    EXPECT_EQ(get_netloc("cache-test-host", 8765, resolver), "[fd00::7]:8765");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(get_netloc("cache-test-host", 8766, resolver), "[fd00::7]:8766");
    EXPECT_EQ(calls, 2);
}

TEST_F(ConnectionParamsTest, MakeUrl) {
    use_endpoints({"https://127.0.0.1:9000", "127.0.0.2"});
    EXPECT_EQ(make_url("127.0.0.1", "viewer/json/sysinfo"), "https://127.0.0.1:9000/viewer/json/sysinfo");
    // Query parameters appear in the order they are passed.
    EXPECT_EQ(make_url("127.0.0.1:9000", "tablets/app", {{"TabletID", "72057594037932033"}, {"exec", "1"}}),
              "https://127.0.0.1:9000/tablets/app?TabletID=72057594037932033&exec=1");
    EXPECT_EQ(make_url("127.0.0.2", "x"), "https://127.0.0.2:8765/x");
    // A node's own monitoring address that no endpoint names.
    EXPECT_EQ(make_url("127.0.0.3:8766", "viewer/json/pdiskinfo", {{"node_id", "0"}, {"enums", "1"}}),
              "https://127.0.0.3:8766/viewer/json/pdiskinfo?node_id=0&enums=1");
}

}  // namespace
}  // namespace vantel
