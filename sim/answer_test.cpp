// Requests as the servers answer them: token checks, faults, the request
// log and the controller's channels, without sockets.
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/auth.h"
#include "sim/generator.h"
#include "sim/grpc_server.h"
#include "sim/http_server.h"

namespace sim {
namespace {

namespace NB = NSorvanBlobStorage;
using nlohmann::json;

// Gives each test a newly generated cluster and a request log of its own, and calls the answer
// functions directly with ctx. ctx keeps the addresses of shared and log, so both must stay alive
// as long as requests are answered; being members of the same fixture, they do.
class Answers : public ::testing::Test {
protected:
    void SetUp() override {
        shared.state = generate_cluster(GeneratorOptions{});
        // The process id keeps test processes that run at the same time off each other's file.
        // Tests within one process get the same name in turn, which is why TearDown removes the
        // file.
        log_path = ::testing::TempDir() + "/answers-" + std::to_string(::getpid()) + ".jsonl";
        log.open(log_path);
        ctx.shared = &shared;
        ctx.log = &log;
        ctx.ports = {2135, 8765};
    }
    void TearDown() override { std::remove(log_path.c_str()); }

    // Reads the file from its start on every call, so a later call returns the earlier entries
    // again. The log is still open at that point, so an entry must have reached the file by the
    // time its answer returns. A line that is not JSON makes json::parse throw and fails the test.
    std::vector<json> log_lines() {
        std::ifstream in(log_path);
        std::vector<json> out;
        for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
        return out;
    }

    HttpAnswer get(const std::string& host, const std::string& target,
                   const std::optional<std::string>& authorization = std::nullopt) {
        return answer_http(ctx, host, "GET", target, authorization, "");
    }

    // The order of the commands fixes the order of the results: status(0) holds the base
    // configuration and status(1) the storage pools. The box id is the same value as kEveryBox in
    // the capture code.
    static NB::TConfigRequest query_request(bool rollback, bool devices) {
        NB::TConfigRequest request;
        request.set_rollback(rollback);
        request.add_command()->mutable_querybaseconfig()->set_retrievedevices(devices);
        request.add_command()->mutable_readstoragepool()->set_boxid(UINT64_MAX);
        return request;
    }

    SharedState shared;
    std::string log_path;
    RequestLog log;
    ServeContext ctx;
};

// Runs the same three outcomes over both transports. A refusal is status 401 over HTTP, but over
// gRPC it is an answer whose own status field is 128, with 1 for success.
TEST_F(Answers, TokenIsRequiredWhenConfigured) {
    ctx.token = "secret";
    struct Case {
        std::optional<std::string> header;
        int status;
        const char* logged;
    };
    // The type word is not compared, so OAuth and Bearer pass alike. The last header is cut at its
    // first space only, which leaves "secret extra", and that differs from "secret".
    const std::vector<Case> cases = {
        {std::nullopt, 401, "missing"},
        {"OAuth wrong", 401, "wrong"},
        {"OAuth secret", 200, "ok"},
        {"Bearer secret", 200, "ok"},
        {"OAuth secret extra", 401, "wrong"},
    };
    for (const auto& c : cases) {
        auto answer = get("127.0.1.1", "/viewer/json/sysinfo?node_id=0", c.header);
        EXPECT_EQ(answer.status, c.status) << c.header.value_or("none");
    }
    // Refused requests are logged as well, one line each in the order asked, so line i belongs to
    // case i.
    auto lines = log_lines();
    ASSERT_EQ(lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i]["token"], cases[i].logged) << i;
    // The token itself is never written.
    std::ifstream in(log_path);
    // Searches the raw text instead of the parsed fields, so a token would be found wherever in a
    // line it had been written.
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str().find("secret"), std::string::npos);

    // Over gRPC the token travels in the envelope's own field and has no type word. The first call
    // leaves the field unset, which has to count as missing and not as a wrong empty token.
    NSorvanClient::TBlobStorageConfigRequest envelope;
    envelope.set_domain(1);
    *envelope.mutable_request() = query_request(true, false);
    auto refused = answer_grpc(ctx, "127.0.0.1", envelope);
    EXPECT_EQ(refused.status(), 128u);
    EXPECT_FALSE(refused.errorreason().empty());
    EXPECT_FALSE(refused.has_blobstorageconfigresponse());
    envelope.set_securitytoken("nope");
    EXPECT_EQ(answer_grpc(ctx, "127.0.0.1", envelope).status(), 128u);
    envelope.set_securitytoken("secret");
    EXPECT_EQ(answer_grpc(ctx, "127.0.0.1", envelope).status(), 1u);
    lines = log_lines();
    // The second reading holds the 5 HTTP lines and the 3 gRPC lines, so the gRPC ones are at 5, 6
    // and 7.
    ASSERT_EQ(lines.size(), cases.size() + 3);
    EXPECT_EQ(lines[cases.size()]["token"], "missing");
    EXPECT_EQ(lines[cases.size() + 1]["token"], "wrong");
    EXPECT_EQ(lines[cases.size() + 2]["token"], "ok");
}

TEST_F(Answers, FaultsHitOnlyTheirHost) {
    ctx.faults = fault_map({parse_fault("127.0.1.1=http-500"), parse_fault("127.0.1.2=garbage"),
                            parse_fault("127.0.1.3=grpc-error"), parse_fault("127.0.0.50=http-500")});
    const std::string target = "/viewer/json/pdiskinfo?node_id=0&enums=1";
    EXPECT_EQ(get("127.0.1.1", target).status, 500);
    EXPECT_EQ(get("127.0.0.50", "/viewer/json/pdiskinfo?node_id=1").status, 500);
    // The garbage fault keeps status 200, so a client can notice it only by failing to parse the
    // body. The body has to be unreadable both as JSON and as a controller response.
    auto garbage = get("127.0.1.2", target);
    EXPECT_EQ(garbage.status, 200);
    EXPECT_FALSE(json::accept(garbage.body));
    NB::TConfigResponse parsed;
    EXPECT_FALSE(parsed.ParseFromString(garbage.body));
    EXPECT_EQ(get("127.0.1.3", target).status, 200);  // pages unaffected by grpc-error
    EXPECT_EQ(get("127.0.1.4", target).status, 200);

    NSorvanClient::TBlobStorageConfigRequest envelope;
    *envelope.mutable_request() = query_request(true, false);
    EXPECT_EQ(answer_grpc(ctx, "127.0.1.3", envelope).status(), 128u);
    EXPECT_EQ(answer_grpc(ctx, "127.0.1.1", envelope).status(), 1u);  // http-500 leaves gRPC alone

    // The text is "host=kind". An unknown kind and a text without "=" are both refused with the
    // same exception type.
    EXPECT_EQ(parse_fault("h=hang").kind, FaultKind::hang);
    EXPECT_THROW(parse_fault("h=melt"), std::invalid_argument);
    EXPECT_THROW(parse_fault("nohost"), std::invalid_argument);
}

// Sends one page request, then the same controller request over HTTP and over gRPC, and expects
// one log line for each.
TEST_F(Answers, LogRecordsWhatWasSent) {
    get("127.0.1.5", "/viewer/json/vdiskinfo?enums=1&merge=0&node_id=3%2C1%2C2");
    auto request = query_request(true, true);
    answer_http(ctx, "127.0.0.1", "POST", "/tablets/app?TabletID=72057594037932033&exec=1", std::nullopt,
                request.SerializeAsString());
    NSorvanClient::TBlobStorageConfigRequest envelope;
    envelope.set_domain(1);
    *envelope.mutable_request() = request;
    answer_grpc(ctx, "127.0.1.2", envelope);

    auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    // Compares the whole object, so an added field fails too. The path loses its leading slash,
    // the parameters stay in query order as pairs, and "3%2C1%2C2" is logged decoded as "3,1,2".
    // The token is "missing" although none is required here.
    EXPECT_EQ(lines[0], json::parse(R"({"transport": "http", "host": "127.0.1.5", "method": "GET",
        "path": "viewer/json/vdiskinfo", "params": [["enums", "1"], ["merge", "0"], ["node_id", "3,1,2"]],
        "token": "missing"})"));
    // The logged text is parsed back and compared as a message, because protobuf does not promise
    // a stable layout for its text format.
    for (size_t i : {1u, 2u}) {
        ASSERT_TRUE(lines[i].contains("request")) << lines[i];
        NB::TConfigRequest logged;
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(lines[i]["request"].get<std::string>(), &logged));
        EXPECT_EQ(logged.SerializeAsString(), request.SerializeAsString());
    }
    EXPECT_EQ(lines[1]["transport"], "http");
    EXPECT_EQ(lines[1]["method"], "POST");
    EXPECT_EQ(lines[2]["transport"], "grpc");
    // A gRPC line carries the name of the call where an HTTP line has its verb, and it has no
    // query parameters.
    EXPECT_EQ(lines[2]["method"], "BlobStorageConfig");
    EXPECT_EQ(lines[2]["host"], "127.0.1.2");
    EXPECT_FALSE(lines[2].contains("params"));
}

TEST_F(Answers, ControllerOverHttpAndGrpc) {
    auto request = query_request(true, false);
    auto answer = answer_http(ctx, "127.0.0.1", "POST", "/tablets/app?TabletID=72057594037932033&exec=1",
                              std::nullopt, request.SerializeAsString());
    ASSERT_EQ(answer.status, 200);
    NB::TConfigResponse over_http;
    ASSERT_TRUE(over_http.ParseFromString(answer.body));
    // A rolled back request reports overall failure even when each command succeeded, so the
    // results have to be judged by their own status entries.
    EXPECT_FALSE(over_http.success());
    EXPECT_NE(over_http.errordescription().find("transaction rollback"), std::string::npos);
    ASSERT_EQ(over_http.status_size(), 2);
    EXPECT_TRUE(over_http.status(0).success());
    EXPECT_EQ(over_http.status(0).baseconfig().pdisk_size(), shared.state.base.pdisk_size());
    EXPECT_EQ(over_http.status(0).baseconfig().device_size(), 0);  // not asked for
    EXPECT_EQ(over_http.status(1).storagepool_size(), 2);

    NSorvanClient::TBlobStorageConfigRequest envelope;
    envelope.set_domain(1);
    *envelope.mutable_request() = query_request(true, true);
    auto over_grpc = answer_grpc(ctx, "127.0.1.7", envelope);
    ASSERT_EQ(over_grpc.status(), 1u);
    EXPECT_EQ(over_grpc.blobstorageconfigresponse().status(0).baseconfig().device_size(),
              shared.state.base.device_size());

    // Another tablet id, a body that is no request, or no exec are not the channel.
    EXPECT_EQ(answer_http(ctx, "127.0.0.1", "POST", "/tablets/app?TabletID=1&exec=1", std::nullopt, "").status, 404);
    EXPECT_EQ(answer_http(ctx, "127.0.0.1", "POST", "/tablets/app?TabletID=72057594037932033&exec=1", std::nullopt,
                          garbage_body())
                  .status,
              400);
}

// Sends the same command twice, first rolled back and then for real. The first must leave
// shared.state as it was, and the second must change it.
TEST_F(Answers, ChangesReachTheControllerState) {
    auto drive_status = [](bool rollback) {
        NSorvanClient::TBlobStorageConfigRequest envelope;
        envelope.set_domain(1);
        envelope.mutable_request()->set_rollback(rollback);
        auto* command = envelope.mutable_request()->add_command()->mutable_updatedrivestatus();
        command->mutable_hostkey()->set_nodeid(1);
        command->set_pdiskid(1);
        command->set_status(NB::INACTIVE);
        return envelope;
    };
    // Looks the drive up again on each call, so it sees the current state. A missing drive gives
    // UNKNOWN, which neither expectation accepts.
    auto status_of_pdisk = [&] {
        for (const auto& pdisk : shared.state.base.pdisk())
            if (pdisk.nodeid() == 1 && pdisk.pdiskid() == 1) return pdisk.drivestatus();
        return NB::UNKNOWN;
    };
    auto dry = answer_grpc(ctx, "127.0.0.1", drive_status(true));
    ASSERT_EQ(dry.status(), 1u);
    EXPECT_FALSE(dry.blobstorageconfigresponse().success());
    EXPECT_EQ(status_of_pdisk(), NB::ACTIVE);
    auto applied = answer_grpc(ctx, "127.0.0.1", drive_status(false));
    EXPECT_TRUE(applied.blobstorageconfigresponse().success()) << applied.ShortDebugString();
    EXPECT_EQ(status_of_pdisk(), NB::INACTIVE);
}

TEST_F(Answers, QueryParsing) {
    // "+" becomes a space, hex digits are read in either case, and a name with or without "=" gets
    // an empty value.
    EXPECT_EQ(parse_query("/p?a=1&b=x+y&c=%2C%3a&d&e="),
              (Params{{"a", "1"}, {"b", "x y"}, {"c", ",:"}, {"d", ""}, {"e", ""}}));
    EXPECT_EQ(parse_query("/p"), Params{});
    // Repeated names are kept and nothing is sorted, so the result is a list of pairs and not a
    // map.
    EXPECT_EQ(parse_query("/p?z=2&a=1&z=3"), (Params{{"z", "2"}, {"a", "1"}, {"z", "3"}}));
    EXPECT_EQ(authority_host("127.0.1.9:2135"), "127.0.1.9");
    EXPECT_EQ(authority_host("localhost:2135"), "127.0.0.1");
    EXPECT_EQ(authority_host("127.0.1.9"), "127.0.1.9");
}

TEST_F(Answers, UnknownPagesAre404) {
    EXPECT_EQ(get("127.0.1.1", "/nowhere").status, 404);
    // node_id=0 means the node whose address was asked, so it finds nothing here, while node 1 can
    // be asked by number through the same address.
    EXPECT_EQ(get("127.0.0.1", "/viewer/json/sysinfo?node_id=0").status, 404);  // 127.0.0.1 is no node
    EXPECT_EQ(get("127.0.0.1", "/viewer/json/sysinfo?node_id=1").status, 200);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

// Answers of many nodes go out in parts as they are built; the parts make
// the same document as the page built whole, and one node's answer is sent
// whole.
TEST_F(Answers, ManyNodesAreStreamedAsTheSameDocument) {
    struct Case {
        const char* entity;
        const char* query;
        bool streamed;
    };
    // The second query names nodes out of order, one twice, and includes 99. Queries without
    // node_id are streamed too; the last two each name a single node and are sent whole.
    const Case cases[] = {
        {"vdiskinfo", "node_id=1,2,3&merge=0&enums=1", true},
        {"pdiskinfo", "node_id=3,1,99,2,3&merge=0", true},
        {"sysinfo", "node_id=1,2,3,4,5,6,7,8,9,10,11,12&enums=1", true},
        {"bsgroupinfo", "", true},
        {"tabletinfo", "enums=1", true},
        {"vdiskinfo", "node_id=0&enums=1", false},
        {"vdiskinfo", "node_id=5&merge=0", false},
    };
    for (const auto& c : cases) {
        const std::string target = std::string("/viewer/json/") + c.entity + "?" + c.query;
        SCOPED_TRACE(target);
        const auto answer = get("127.0.1.1", target);
        ASSERT_EQ(answer.status, 200);
        EXPECT_EQ(static_cast<bool>(answer.stream), c.streamed);
        const auto whole = viewer_page(shared.state, 1, c.entity, parse_query(target), ctx.ports);
        const std::string text = answer.text();
        EXPECT_EQ(text, whole.body);
        EXPECT_TRUE(json::accept(text)) << text;
    }
}

}  // namespace
}  // namespace sim
