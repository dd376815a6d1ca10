/*
 * Tests capture without a network. InProcessCluster stands in for the transport and answers
 * controller requests and pages from a ClusterState, through the functions that answer for a
 * simulated cluster. The main test captures such a source, passes the result through scenario text
 * and compares what both sides serve; the failure tests derive from the cluster and spoil one of
 * its answers. The loopback address allocation and the output file are tested on their own.
 */
#include "sim/capture.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/capture_output.h"
#include "sim/host_map.h"
#include "sim/http_server.h"
#include "sim/scenario.h"
#include "sim/vdisk_stat_pages.h"

namespace sim {
namespace {

using nlohmann::json;

// A cluster served in-process: the controller and every page, answered on
// whatever host a request names.
class InProcessCluster : public CaptureTransport {
public:
    // ctx points at this object's own `shared`, so the object must stay where it was built: a
    // copy's ctx would still refer to the first one's state.
    explicit InProcessCluster(ClusterState state) {
        shared.state = std::move(state);
        ctx.shared = &shared;
        ctx.ports = {2135, 8765};
    }

    NSorvanBlobStorage::TConfigResponse controller(const NSorvanBlobStorage::TConfigRequest& request) override {
        // Recorded before it is answered, so a test can count and inspect what capture sent.
        requests.push_back(request);
        return handle_config_request(shared, request, ctx.config);
    }

    // The port is ignored, and a request without a host is answered as 127.0.0.1. A status other
    // than 200 becomes PageRefused, carrying the status as a live transport's refusal would be
    // seen by capture.
    std::string get(const std::optional<std::string>& host, int, const std::string& path,
                    const Params& params) override {
        const std::string query = encode_query(params);
        const auto answer = answer_http(ctx, host.value_or("127.0.0.1"), "GET",
                                        "/" + path + (query.empty() ? "" : "?" + query), std::nullopt, "");
        if (answer.status != 200) throw PageRefused(path + ": HTTP " + std::to_string(answer.status), answer.status);
        return answer.text();
    }

    SharedState shared;
    ServeContext ctx;
    std::vector<NSorvanBlobStorage::TConfigRequest> requests;
};

ClusterState inventory_scenario() {
    // An absolute path from the build's macro, so the test does not depend on the working
    // directory.
    return load_scenario_file(std::string(VANTEL_SOURCE_DIR) + "/tests/scenarios/listing_inventory.json");
}

// Every node's report of an entity, each "Host" put back to the name the
// node had before the copy.
json reports(const ClusterState& state, const std::string& entity) {
    // Builds a list such as "1,2,3", so that one page holds the reports of all nodes.
    std::string ids;
    for (const auto& node : state.base.node()) ids += (ids.empty() ? "" : ",") + std::to_string(node.nodeid());
    json out = json::parse(viewer_page(state, std::nullopt, entity, {{"enums", "1"}, {"merge", "0"}, {"node_id", ids}},
                                       {2135, 8765})
                               .body);
    // The page's keys are node ids as text. Reports without SystemStateInfo are left alone, and so
    // is a node with no recorded original host, which lets the same function serve source and
    // copy.
    for (auto& [id, report] : out.items()) {
        if (!report.contains("SystemStateInfo")) continue;
        for (auto& entry : report["SystemStateInfo"])
            if (auto it = state.original_hosts.find(std::stoul(id)); it != state.original_hosts.end())
                entry["Host"] = it->second;
    }
    return out;
}

// Checks which hosts are kept and that new addresses are given in order of node id.
TEST(LoopbackAddresses, KeepsLoopbackHostsAndGivesEveryOtherNodeAnAddressOfItsOwn) {
    struct Case {
        const char* name;
        std::map<uint32_t, std::string> hosts;
        std::map<uint32_t, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"loopback hosts stay, shared ones too",
         {{1, "127.0.1.1"}, {2, "127.0.1.1"}, {3, "127.0.1.9"}},
         {{1, "127.0.1.1"}, {2, "127.0.1.1"}, {3, "127.0.1.9"}}},
        {"one address per node, even on a shared host",
         {{1, "db-1.example"}, {2, "db-1.example"}, {5, "db-2.example"}},
         {{1, "127.1.0.1"}, {2, "127.1.0.2"}, {5, "127.1.0.3"}}},
        {"never an address a kept node uses",
         {{1, "db-1.example"}, {2, "127.1.0.1"}, {3, "127.1.0.2"}, {4, "localhost"}},
         {{1, "127.1.0.3"}, {2, "127.1.0.1"}, {3, "127.1.0.2"}, {4, "127.1.0.4"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(loopback_addresses(c.hosts), c.expected) << c.name;

    // Past .254 the next address skips .255 and .0.
    std::map<uint32_t, std::string> many;
    for (uint32_t node = 1; node <= 256; ++node) many[node] = "n" + std::to_string(node) + ".example";
    const auto addresses = loopback_addresses(many);
    EXPECT_EQ(addresses.at(254), "127.1.0.254");
    EXPECT_EQ(addresses.at(255), "127.1.1.1");
    EXPECT_EQ(addresses.at(256), "127.1.1.2");
}

// Compares configuration, pools, viewer reports and VDisk pages of source and copy; the addresses
// are the one intended difference.
TEST(Capture, CopyServesWhatTheSourceServesUnderTheNewAddresses) {
    const ClusterState source_state = inventory_scenario();
    InProcessCluster source(source_state);
    std::ostringstream warnings;
    const ClusterState captured = capture_cluster(source, {true, 8765}, nullptr, warnings);
    // Goes through the scenario text and back, so anything lost in writing or loading shows up as
    // a difference below.
    const ClusterState copy = load_scenario_text(dump_scenario_text(captured));

    // Nodes 1 and 2 shared host-a.example: each has an address of its own now.
    const std::map<uint32_t, std::string> original{{1, "host-a.example"}, {2, "host-a.example"}, {3, "host-b.example"}};
    EXPECT_EQ(copy.original_hosts, original);
    std::ostringstream map;
    print_host_map(map, copy);
    EXPECT_EQ(map.str(),
              "node 1: 127.1.0.1 (was host-a.example)\nnode 2: 127.1.0.2 (was host-a.example)\n"
              "node 3: 127.1.0.3 (was host-b.example)\n");

    // The configuration is the source's apart from the addresses.
    auto base = copy.base;
    // With the old names put back, the whole message can be compared at once, and a change in any
    // other field fails the test.
    for (auto& node : *base.mutable_node()) node.mutable_hostkey()->set_fqdn(original.at(node.nodeid()));
    auto expected_base = source_state.base;
    // The copy's base is expected to carry no settings, so they are taken out of the source's
    // before comparing.
    expected_base.clear_settings();
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(base, expected_base))
        << base.ShortDebugString() << "\n" << expected_base.ShortDebugString();
    // Stops the test on a mismatch, because the loop indexes both lists with the same i.
    ASSERT_EQ(copy.pools.size(), source_state.pools.size());
    for (size_t i = 0; i < copy.pools.size(); ++i)
        EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(copy.pools[i], source_state.pools[i]));

    // Source and copy must give equal reports once hosts are mapped back, for each of these
    // entities.
    for (const char* entity : {"sysinfo", "pdiskinfo", "vdiskinfo", "tabletinfo", "bsgroupinfo"})
        EXPECT_EQ(reports(copy, entity), reports(source_state, entity)) << entity;

    // Each VDisk's pages, asked at its node's address in each cluster.
    SharedState source_shared, copy_shared;
    source_shared.state = source_state;
    copy_shared.state = copy;
    for (const auto& slot : source_state.base.vslot()) {
        const auto& id = slot.vslotid();
        char path[64];
        // Both ids are padded to nine digits: PDisk 1 and VSlot 1000 give
        // "actors/vdisks/vdisk000000001_000001000". Even two ten-digit ids need 41 bytes with the
        // terminator, so the buffer is large enough.
        std::snprintf(path, sizeof path, "actors/vdisks/vdisk%09u_%09u", id.pdiskid(), id.vslotid());
        std::string copy_host;
        for (const auto& node : copy.base.node())
            if (node.nodeid() == id.nodeid()) copy_host = node.hostkey().fqdn();
        // Each VDisk is asked for two pages: the one without parameters and the statistics of its
        // LogoBlobs database.
        for (const Params& params : {Params{}, Params{{"type", "stat"}, {"dbname", "LogoBlobs"}}}) {
            const auto a = vdisk_stat_page(source_shared, original.at(id.nodeid()), path, params);
            const auto b = vdisk_stat_page(copy_shared, copy_host, path, params);
            // Both pages must exist before they are dereferenced; this also holds for node 2,
            // whose contents are not compared.
            ASSERT_TRUE(a && b) << path;
            // Node 2 shares host and monitoring port with node 1, which answers
            // there for both: its pages are not its own on the source.
            if (id.nodeid() == 2) continue;
            EXPECT_EQ(b->status, a->status) << path;
            EXPECT_EQ(b->body, a->body) << path;
        }
    }
}

// Guards the promise that a capture changes nothing on the cluster: one request, with Rollback set
// and three commands that read.
TEST(Capture, SendsOneRolledBackRequestThatOnlyReads) {
    InProcessCluster source(inventory_scenario());
    std::ostringstream warnings;
    capture_cluster(source, {false, 8765}, nullptr, warnings);
    ASSERT_EQ(source.requests.size(), 1u);
    const auto& request = source.requests.front();
    EXPECT_TRUE(request.rollback());
    ASSERT_EQ(request.command_size(), 3);
    EXPECT_TRUE(request.command(0).has_querybaseconfig());
    EXPECT_TRUE(request.command(0).querybaseconfig().retrievedevices());
    EXPECT_FALSE(request.command(0).querybaseconfig().virtualgroupsonly());
    // All bits set asks for the pools of every box instead of a single one.
    EXPECT_EQ(request.command(1).readstoragepool().boxid(), ~uint64_t(0));
    EXPECT_TRUE(request.command(2).has_readsettings());
}

// Missing node reports only cause warnings, but a failed controller command has to throw.
TEST(Capture, ARefusedReadEndsTheCapture) {
    class Refusing : public InProcessCluster {
    public:
        using InProcessCluster::InProcessCluster;
        NSorvanBlobStorage::TConfigResponse controller(const NSorvanBlobStorage::TConfigRequest& request) override {
            auto response = InProcessCluster::controller(request);
            // The response is a good one with just its second status turned into a failure, so a
            // single refused command must be enough.
            response.mutable_status(1)->set_success(false);
            response.mutable_status(1)->set_errordescription("no access\x1b[2J");
            return response;
        }
    };
    Refusing source(inventory_scenario());
    std::ostringstream warnings;
    try {
        capture_cluster(source, {false, 8765}, nullptr, warnings);
        FAIL() << "a refused read passed";
    } catch (const CaptureError& e) {
        // The escape byte from the controller's text has become "?", so the remaining "[2J" cannot
        // clear a terminal that shows the message.
        EXPECT_STREQ(e.what(), "the controller refused to read the configuration: no access?[2J");
    }
}

// Reports in the wrong shape cost the node a try, as a report without its
// section does, and never end the capture.
TEST(Capture, MalformedReportsCountAsMissing) {
    // Spoils the viewer reports alone; the controller and other pages still answer properly, so
    // the capture can reach its end.
    class Garbled : public InProcessCluster {
    public:
        using InProcessCluster::InProcessCluster;
        std::string get(const std::optional<std::string>& host, int port, const std::string& path,
                        const Params& params) override {
            if (path.rfind("viewer/json/", 0) != 0) return InProcessCluster::get(host, port, path, params);
            ++viewer_requests;
            if (path == "viewer/json/sysinfo") return "not JSON";
            // Valid JSON that gives no node a usable section: node 1 has an object where a list
            // belongs, node 2's report is a list, "x" is not a node id, and node 3 is absent.
            if (path == "viewer/json/pdiskinfo") return R"({"1": {"PDiskStateInfo": {}}, "2": [], "x": {}})";
            // Entries of the wrong types are passed over; the section counts.
            return R"({"1": {"VDiskStateInfo": [5, {"PDiskId": "x", "DonorMode": "yes", "Leader": 1}],
                             "TabletStateInfo": [{"TabletId": [], "Leader": "yes"}, {"TabletId": "7", "Leader": "no"}]},
                       "2": {"VDiskStateInfo": [], "TabletStateInfo": []},
                       "3": {"VDiskStateInfo": [], "TabletStateInfo": []}})";
        }
        int viewer_requests = 0;
    };
    Garbled source(inventory_scenario());
    std::ostringstream warnings;
    const ClusterState copy = capture_cluster(source, {false, 8765}, nullptr, warnings);
    EXPECT_EQ(warnings.str(),
              "WARNING: missing NodeId# 1, 2, 3 in sysinfo\nWARNING: missing NodeId# 1, 2, 3 in pdiskinfo\n");
    // The three nodes fit into one batch, so each try is one request. sysinfo and pdiskinfo use up
    // all five tries, while the VDisk and tablet reports are accepted at the first: 12 in all.
    EXPECT_EQ(source.viewer_requests, 5 + 5 + 1 + 1);
    // Losing two kinds of report does not mark a node as missing in the copy.
    for (const auto& [node, runtime] : copy.nodes) EXPECT_FALSE(runtime.missing) << node;
    // Of node 1's two tablet entries, the one whose id is a list is dropped. The other is kept:
    // its id, the text "7", is read as a number, and its Leader, which is no boolean, ends up
    // false.
    ASSERT_EQ(copy.tablets.size(), 1u);
    EXPECT_EQ(copy.tablets[0].tablet_id, 7u);
    EXPECT_FALSE(copy.tablets[0].leader);
}

// Gives each test a directory of its own to look through for leftovers.
class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("capture-output-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Lists hidden entries too, so a temporary file, whose name starts with a dot, would be seen.
    // Sorted because directory order is not specified.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string text_of(const std::string& name) const {
        std::ifstream in(dir / name);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    std::filesystem::path dir;
};

// Follows one path through a first write, a refused second one and a forced third.
TEST_F(OutputFile, AnExistingFileIsReplacedOnlyWithForce) {
    const std::string path = dir / "copy.json";
    EXPECT_NO_THROW(check_output_free(path, false));
    write_output_file(path, "first\n", false);
    EXPECT_THROW(check_output_free(path, false), std::invalid_argument);
    EXPECT_NO_THROW(check_output_free(path, true));
    // Calls the writer without the check before it, as if the file had appeared during the
    // capture. Here link() does the refusing, hence a runtime_error where check_output_free throws
    // invalid_argument.
    EXPECT_THROW(write_output_file(path, "second\n", false), std::runtime_error);
    EXPECT_EQ(text_of("copy.json"), "first\n");
    write_output_file(path, "third\n", true);
    EXPECT_EQ(text_of("copy.json"), "third\n");
    // Covers all three writes, including the refused one, whose temporary file was complete by
    // then and had to be removed.
    EXPECT_EQ(names(), std::vector<std::string>{"copy.json"}) << "no temporary file is left";
}

TEST_F(OutputFile, ADirectoryThatCannotBeWrittenLeavesNothing) {
    // The parent directory does not exist, so creating the temporary file already fails and the
    // target is never touched.
    EXPECT_THROW(write_output_file((dir / "missing" / "copy.json").string(), "text", false), std::runtime_error);
    EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace sim
