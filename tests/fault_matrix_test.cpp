// Every command family against every fault a host can show: the failure is
// reported with its own kind and retries, the run ends with status 1 (or
// succeeds when the fault lies on a channel the command does not use), and
// nothing is left half-written.
//
// The faults sit on addresses of their own, each used as the only endpoint;
// the slow answers come from a second simulator that delays everything.
// A gRPC peer that accepts connections and never answers is given up only
// after the library's connect timeout of 20 seconds per attempt (the call
// itself has no deadline by design), so (hang, gRPC) is not run: five
// attempts take well over a minute.
//
// The page reports read each VDisk's page from the VDisk's own node, which
// a fault on the endpoint never reaches: their node rows run against a
// cluster of one VDisk whose node carries the fault, while the endpoint
// answers well.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/access_support.h"
#include "tests/harness/sim_fixture.h"
#include "tests/report_support.h"

namespace vantel::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

enum class Fault { refuse, hang, http_500, garbage, grpc_error, latency };
enum class Channel { grpc, http };

// How a run must end.
enum class Outcome {
    success,           // the fault lies on a channel the run does not use
    connection_error,  // five failed attempts, then "Connection Error: ..."
    query_error,       // "Query Error: ..." after one request, not retried
    unexpected_error,  // an answer that does not parse: "Unexpected Error: ..."
    not_run,           // too slow to wait for (see the top of the file)
    // Node rows: the VDisk's page failed on every attempt, or answered once
    // with a body its reader cannot take; the command reports it its own way.
    page_failed,
    page_unreadable,
    // The page moves a session on and is not asked again after a failure
    // that may have reached the node: one attempt, then the report.
    page_lost,
    // The same page on a node that refuses: the simulator resets connections
    // it accepted, and a client that sees the reset before its connection is
    // up reports a failed connect, which sent nothing and is repeated. The
    // first attempt that may have reached the node ends it as page_lost
    // does; when every attempt failed to connect, as page_failed.
    page_refused,
};

// Where the simulator puts the fault.
enum class Target {
    endpoint,  // the address given as the only endpoint
    node,      // the node of the one VDisk; the endpoint answers well
};

// What a node row's reader makes of a page that is no page at all.
enum class GarbagePage {
    unreadable,  // the reader fails on it
    endless,     // a stream that never says it has ended: not run
};

// How a node row reports a VDisk whose page failed: a line that starts with
// `line` and goes on with the failure's text.
struct PageFailure {
    std::string line;
    // The line after it when the run has nothing left to show.
    std::string after = {};
    int exit_status = 0;
};

// A report whose only VDisk fails has nothing to print.
const std::string kNoVDiskRead =
    "ERROR: no VDisk page could be read (1 of 1 failed); check that --mon-port and --mon-protocol match the "
    "nodes' monitoring endpoint";

// One row per command family. Words after the global options; "{out}"
// stands for a path in a fresh directory when the command writes a file.
struct Command {
    const char* name;
    std::vector<std::string> words;
    // The command reads batched viewer pages through the endpoint besides
    // talking to the controller.
    bool reads_pages = false;
    // --format json: the fatal error is a status record on standard output.
    bool json = false;
    // The command catches every failure and reports it as its own status
    // ("error, " and the text; in JSON the text alone) instead of under the
    // dispatcher's prefixes.
    bool own_errors = false;
    // The command reads pages through the endpoint and never talks to the
    // controller.
    bool pages_only = false;
    Target target = Target::endpoint;
    // Node rows only: how a failed VDisk page shows, and what a page that is
    // no page at all comes to.
    PageFailure page_failure = {};
    GarbagePage garbage = GarbagePage::unreadable;
    // With --http the VDisk figures come from the endpoint, not the node.
    bool http_reads_endpoint = false;
    // Node rows: the VDisk's page is not safe to ask twice.
    bool page_sent_once = false;
    // The start of a line on standard error that comes before the command
    // reaches the cluster ("{out}" as in the words); the checks below skip it.
    std::string leading_line = {};
};

// The one VDisk of the node rows' cluster: group, node address.
constexpr std::uint32_t kNodeGroupId = 2147483648u;
constexpr const char* kNodeGroup = "2147483648";
constexpr const char* kNode = "127.0.1.1";

// Change commands run with --dry-run: the successful cases leave the shared
// simulator as it was.
const Command kCommands[] = {
    {"pdisk_list", {"pdisk", "list"}},
    {"pool_list_json", {"pool", "list", "--format", "json"}, false, true},
    {"cluster_get", {"cluster", "get"}},
    {"pdisk_set", {"--dry-run", "pdisk", "set", "--pdisk-ids", "[2:1]", "--status", "INACTIVE"}},
    {"pdisk_add_by_serial", {"--dry-run", "pdisk", "add-by-serial", "--serial", "SN-FAULT", "--box", "1"}},
    {"vdisk_evict", {"--dry-run", "vdisk", "evict", "--vdisk-ids", "[80000001:_:0:0:0]"}},
    {"vdisk_wipe_json",
     {"--dry-run", "vdisk", "wipe", "--vdisk-ids", "[80000001:_:0:1:0]", "--run", "--format", "json"},
     false,
     true},
    {"cluster_set", {"--dry-run", "cluster", "set", "--enable-self-heal"}, false, false, true},
    {"group_decommit", {"--dry-run", "group", "decommit", "--group-ids", "2147483649", "--hive-id", "72057594037968897"}},
    {"group_check", {"group", "check", "--group-ids", "2147483649", "--failure-model"}},
    {"group_add", {"--dry-run", "group", "add", "--pool-name", "block42", "--groups", "1"}},
    {"group_virtual_create",
     {"--dry-run", "group", "virtual", "create", "--name", "v1", "--hive-id", "72057594037968897",
      "--storage-pool-name", "block42", "--log-channel-sp", "block42", "--data-channel-sp", "block42"}},
    {.name = "group_state", .words = {"group", "state", "--group-ids", "2147483649", "--query"}, .pages_only = true},
    // The nodes' monitoring addresses come through the endpoint first.
    {.name = "group_show_blob_info",
     .words = {"group", "show", "blob-info", "--group-id", "2147483649", "--blob-id",
               "[72075186224037888:1:2:0:1:100:0]"},
     .reads_pages = true,
     .own_errors = true},
    {.name = "group_take_snapshot",
     .words = {"group", "take-snapshot", "--group-ids", "2147483649", "--output", "{out}"},
     .reads_pages = true},
    // No PDisk of the default cluster is overpopulated: one pass, then success.
    {.name = "cluster_balance",
     .words = {"--dry-run", "cluster", "balance", "--only-from-overpopulated-pdisks"},
     .reads_pages = true},

    // The page reports with the fault on the node of the VDisk.
    {.name = "group_show_storage_efficiency_node",
     .words = {"group", "show", "storage-efficiency"},
     .target = Target::node,
     .page_failure = {"Failed to process VDisk actors/vdisks/vdisk000000001_000001000 at host 127.0.1.1: ",
                      kNoVDiskRead, 1}},
    // The tablet types come through the endpoint.
    {.name = "group_show_usage_by_tablets_node",
     .words = {"group", "show", "usage-by-tablets", "--cache-file", "{out}"},
     .reads_pages = true,
     .target = Target::node,
     .page_failure = {"Failed to parse VDisk storage at host 127.0.1.1 PDiskId# 1 VSlotId# 1000 error# ",
                      kNoVDiskRead, 1},
     .http_reads_endpoint = true,
     .leading_line = "Failed to read data from cache file {out}: "},
    {.name = "group_show_blob_info_node",
     .words = {"group", "show", "blob-info", "--group-id", kNodeGroup, "--blob-id",
               "[72075186224037888:1:2:0:1:100:0]"},
     .reads_pages = true,
     .own_errors = true,
     .target = Target::node,
     .page_failure = {"error, ", "", 1}},
    // An incomplete snapshot is a failed run, though the file keeps the
    // records that did arrive.
    {.name = "group_take_snapshot_node",
     .words = {"group", "take-snapshot", "--group-ids", kNodeGroup, "--output", "{out}"},
     .reads_pages = true,
     .target = Target::node,
     .page_failure = {"ERROR: snapshot of GroupId# 2147483648 index 0 VSlotId# 1:1:1000 is incomplete: ", "", 1},
     .garbage = GarbagePage::endless,
     .page_sent_once = true},
};

struct FaultCase {
    const char* name;
    Fault fault;
    Channel channel;
};

const FaultCase kFaults[] = {
    {"refuse_grpc", Fault::refuse, Channel::grpc},         {"refuse_http", Fault::refuse, Channel::http},
    {"hang_grpc", Fault::hang, Channel::grpc},             {"hang_http", Fault::hang, Channel::http},
    {"http500_grpc", Fault::http_500, Channel::grpc},
    {"http500_http", Fault::http_500, Channel::http},      {"garbage_grpc", Fault::garbage, Channel::grpc},
    {"garbage_http", Fault::garbage, Channel::http},       {"grpcerror_grpc", Fault::grpc_error, Channel::grpc},
    {"grpcerror_http", Fault::grpc_error, Channel::http},  {"latency_grpc", Fault::latency, Channel::grpc},
    {"latency_http", Fault::latency, Channel::http},
};

// A node row: the controller and the endpoint's pages answer (but late in
// the slow simulator); the VDisk's page on its node meets the fault.
// A page_refused run that ended as page_lost does: attempts that failed to
// connect, then one that may have reached the node and the report. False
// when no attempt got that far.
bool lost_after_refused_connects(const Command& command, const std::vector<std::string>& lines) {
    const std::string lost = command.page_failure.line + "No answer from host " + kNode;
    if (lines.size() < 2 || lines.back().rfind(lost, 0) != 0) {
        return false;
    }
    const std::size_t attempts = lines.size() - 1;
    EXPECT_LE(attempts, 5u);
    for (std::size_t i = 0; i < attempts; ++i) {
        EXPECT_THAT(lines[i], StartsWith("WARNING: failed to fetch data from host " + std::string(kNode)));
        EXPECT_THAT(lines[i], HasSubstr(" in fetch: "));
        if (i + 1 < attempts) {
            EXPECT_THAT(lines[i], HasSubstr("Couldn't connect to server"));
        }
    }
    EXPECT_THAT(lines.back(), ::testing::EndsWith("; the stream cannot go on without the lost chunk"));
    return true;
}

Outcome expected_outcome_on_node(const Command& command, const FaultCase& c) {
    const bool http = c.channel == Channel::http;
    const bool pages_at_endpoint = http && command.http_reads_endpoint;
    switch (c.fault) {
        case Fault::refuse:
            return pages_at_endpoint          ? Outcome::success
                   : command.page_sent_once ? Outcome::page_refused
                                              : Outcome::page_failed;
        case Fault::hang:
        case Fault::http_500:
            return pages_at_endpoint          ? Outcome::success
                   : command.page_sent_once ? Outcome::page_lost
                                              : Outcome::page_failed;
        case Fault::latency:
            // The whole simulator is slow: an HTTP exchange with the endpoint
            // fails first.
            return http || command.reads_pages ? Outcome::connection_error : Outcome::page_failed;
        case Fault::garbage:
            if (pages_at_endpoint) {
                return Outcome::success;
            }
            switch (command.garbage) {
                case GarbagePage::unreadable:
                    return Outcome::page_unreadable;
                case GarbagePage::endless:
                    return Outcome::not_run;
            }
            break;
        case Fault::grpc_error:
            return Outcome::success;  // nothing asks a node over gRPC
    }
    return Outcome::not_run;
}

// The behaviour the transport owes to each fault. The controller is asked
// first (over gRPC, or HTTP with --http); pages always travel over HTTP.
Outcome expected_outcome(const Command& command, const FaultCase& c) {
    if (command.target == Target::node) {
        return expected_outcome_on_node(command, c);
    }
    if (command.pages_only) {
        // Every fault of an HTTP exchange, a page that is no JSON included,
        // is a failed attempt; nothing goes over gRPC.
        return c.fault == Fault::grpc_error ? Outcome::success : Outcome::connection_error;
    }
    const bool http = c.channel == Channel::http;
    switch (c.fault) {
        case Fault::refuse:
            return Outcome::connection_error;
        case Fault::hang:
            return http ? Outcome::connection_error : Outcome::not_run;
        case Fault::http_500:
        case Fault::latency:
            // Every HTTP exchange fails; gRPC answers (late, without deadline).
            return http || command.reads_pages ? Outcome::connection_error : Outcome::success;
        case Fault::garbage:
            // A controller answer that is no message fails at once; a page
            // that is no JSON is a failed attempt like any other.
            return http ? Outcome::unexpected_error
                        : (command.reads_pages ? Outcome::connection_error : Outcome::success);
        case Fault::grpc_error:
            return http ? Outcome::success : Outcome::query_error;
    }
    return Outcome::not_run;
}

constexpr const char* kFaultHosts[] = {"127.0.9.1", "127.0.9.2", "127.0.9.3", "127.0.9.4", "127.0.9.5"};
// The simulator's name of each fault but latency, in the order of Fault.
constexpr const char* kFaultKinds[] = {"refuse", "hang", "http-500", "garbage", "grpc-error"};
constexpr int kHttpTimeout = 1;
constexpr const char* kHint =
    "HINT: consider trying different protocol for endpoints when experiencing massive fetch failures from different "
    "hosts";
// Well past --http-timeout: the tool notices a stall on a once-a-second
// check, so an answer up to about a second late may still get through.
constexpr int kLatencyMs = 3000;

class FaultMatrixTest : public ::testing::TestWithParam<std::tuple<Command, FaultCase>> {
protected:
    static void TearDownTestSuite() {
        faulty.reset();
        slow.reset();
        node_sims.clear();
    }

    // Simulators start on first use: each test runs in a process of its own.
    static SimProcess& faulty_sim() {
        if (!faulty) {
            std::vector<std::string> args;
            for (std::size_t i = 0; i < std::size(kFaultHosts); ++i) {
                args.insert(args.end(), {"--fault", std::string(kFaultHosts[i]) + "=" + kFaultKinds[i]});
            }
            faulty = start_sim(args);
        }
        return *faulty;
    }
    static SimProcess& slow_sim() {
        if (!slow) {
            slow = start_sim({"--latency-ms", std::to_string(kLatencyMs)});
        }
        return *slow;
    }
    // One VDisk on node 1, whose address carries the fault.
    static SimProcess& node_sim(Fault fault) {
        auto& sim = node_sims[fault];
        if (!sim) {
            SimOptions options;
            options.scenario_json =
                report_scenario({{.group_id = kNodeGroupId, .species = "none"}}, {{.node_id = 1, .group_id = kNodeGroupId}})
                    .dump();
            options.args = fault == Fault::latency
                               ? std::vector<std::string>{"--latency-ms", std::to_string(kLatencyMs)}
                               : std::vector<std::string>{"--fault", std::string(kNode) + "=" +
                                                                         kFaultKinds[static_cast<int>(fault)]};
            sim = std::make_unique<SimProcess>(options);
        }
        return *sim;
    }

    static inline std::unique_ptr<SimProcess> faulty;
    static inline std::unique_ptr<SimProcess> slow;
    static inline std::map<Fault, std::unique_ptr<SimProcess>> node_sims;
};

// The error report as the run printed it: the status record's description
// in JSON mode, else the first or last of the lines of standard error.
std::string error_report(const Command& command, const ProcessResult& result, const std::vector<std::string>& lines,
                         bool first_line = false) {
    if (command.json) {
        const auto record = nlohmann::json::parse(result.stdout_text);
        EXPECT_EQ(record.at("status"), "error");
        return record.value("description", "");
    }
    return lines.empty() ? "" : first_line ? lines.front() : lines.back();
}

// How the command reports a failure of the given kind with the given text.
std::string expected_report(const Command& command, const std::string& kind, const std::string& text) {
    if (command.own_errors) {
        return (command.json ? "" : "error, ") + text;
    }
    return kind + ": " + text;
}

TEST_P(FaultMatrixTest, EndsAsTheFaultRequires) {
    const auto& [command, c] = GetParam();
    const Outcome outcome = expected_outcome(command, c);
    if (outcome == Outcome::not_run) {
        GTEST_SKIP() << (command.target == Target::node ? "a stream that never ends" : "five gRPC connect timeouts");
    }

    const bool on_node = command.target == Target::node;
    SimProcess& sim = on_node ? node_sim(c.fault) : c.fault == Fault::latency ? slow_sim() : faulty_sim();
    const std::string host =
        on_node || c.fault == Fault::latency ? "127.0.0.1" : kFaultHosts[static_cast<int>(c.fault)];
    const std::filesystem::path out_dir =
        std::filesystem::path(sim.dir()) / ("out-" + std::string(command.name) + "-" + c.name);
    std::filesystem::create_directories(out_dir);
    const std::string out_file = (out_dir / "output").string();

    std::vector<std::string> args = {"-e", sim.endpoint(host), "--grpc-port", std::to_string(sim.grpc_port()),
                                     "--mon-port", std::to_string(sim.mon_port()), "--http-timeout",
                                     std::to_string(kHttpTimeout)};
    if (c.channel == Channel::http) {
        args.push_back("--http");
    }
    for (const auto& word : command.words) {
        args.push_back(word == "{out}" ? out_file : word);
    }
    sim.clear_request_log();
    const ProcessResult result = sim.vantel_raw(args, kNoProxy);
    SCOPED_TRACE("stdout: " + result.stdout_text + "\nstderr: " + result.stderr_text);
    auto lines = lines_of(result.stderr_text);
    if (!command.leading_line.empty()) {
        std::string leading = command.leading_line;
        leading.replace(leading.find("{out}"), 5, out_file);
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines.front(), StartsWith(leading));
        lines.erase(lines.begin());
    }

    const std::string operation = c.channel == Channel::http ? "fetch" : "invoke_grpc";
    switch (outcome) {
        case Outcome::success:
            EXPECT_EQ(result.exit_status, 0);
            EXPECT_THAT(result.stderr_text, Not(HasSubstr("WARNING: failed to fetch")));
            EXPECT_THAT(result.stderr_text + result.stdout_text, Not(HasSubstr("Error: ")));
            break;
        case Outcome::connection_error: {
            EXPECT_EQ(result.exit_status, 1);
            // Page reads fail over HTTP even when the controller answered over gRPC.
            const bool pages_failed =
                command.pages_only || on_node || (c.channel == Channel::grpc && c.fault != Fault::refuse);
            const std::string failed_in = pages_failed ? "fetch" : operation;
            ASSERT_GE(lines.size(), 5u);
            for (std::size_t i = 0; i < 5; ++i) {
                EXPECT_THAT(lines[i], StartsWith("WARNING: failed to fetch data from host " + host + " in " +
                                                 failed_in + ": "));
            }
            const bool hint = failed_in == "fetch";
            const std::size_t trailer = command.json ? 0 : 1;
            ASSERT_EQ(lines.size(), 5 + (hint ? 1 : 0) + trailer);
            if (hint) {
                EXPECT_EQ(lines[5], kHint);
            }
            EXPECT_EQ(error_report(command, result, lines),
                      expected_report(command, "Connection Error", "Can't connect to specified addresses"));
            break;
        }
        case Outcome::query_error:
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_THAT(error_report(command, result, lines),
                        StartsWith(expected_report(command, "Query Error",
                                                   "Failed to gRPC-query blob storage controller; request: ")));
            EXPECT_EQ(lines.size(), command.json ? 0u : 1u);
            EXPECT_EQ(sim.request_log().size(), 1u);  // a failure status is not retried
            break;
        case Outcome::unexpected_error: {
            EXPECT_EQ(result.exit_status, 1);
            EXPECT_THAT(result.stderr_text, Not(HasSubstr("WARNING: failed to fetch")));
            // The dispatcher's line comes first, before the diagnostic report.
            EXPECT_THAT(error_report(command, result, lines, true), StartsWith(expected_report(command, "Unexpected Error", "")));
            EXPECT_EQ(sim.request_log().size(), 1u);
            break;
        }
        case Outcome::page_refused:
            if (lost_after_refused_connects(command, lines)) {
                EXPECT_EQ(result.exit_status, command.page_failure.exit_status);
                break;
            }
            [[fallthrough]];  // every attempt failed to connect
        case Outcome::page_failed: {
            EXPECT_EQ(result.exit_status, command.page_failure.exit_status);
            // The node's monitoring address may carry its port.
            ASSERT_GE(lines.size(), 6u);
            for (std::size_t i = 0; i < 5; ++i) {
                EXPECT_THAT(lines[i], StartsWith("WARNING: failed to fetch data from host " + std::string(kNode)));
                EXPECT_THAT(lines[i], HasSubstr(" in fetch: "));
            }
            EXPECT_EQ(lines[5], kHint);
            const std::string report = command.page_failure.line + "Can't connect to specified addresses";
            const std::size_t after = command.page_failure.after.empty() ? 0 : 1;
            ASSERT_EQ(lines.size(), 7u + after);
            EXPECT_EQ(lines[6], report);
            if (after) {
                EXPECT_EQ(lines[7], command.page_failure.after);
                EXPECT_EQ(result.stdout_text, "");
            }
            break;
        }
        case Outcome::page_lost:
            EXPECT_EQ(result.exit_status, command.page_failure.exit_status);
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_THAT(lines[0], StartsWith("WARNING: failed to fetch data from host " + std::string(kNode)));
            EXPECT_THAT(lines[0], HasSubstr(" in fetch: "));
            EXPECT_THAT(lines[1], StartsWith(command.page_failure.line + "No answer from host " + kNode));
            EXPECT_THAT(lines[1], ::testing::EndsWith("; the stream cannot go on without the lost chunk"));
            break;
        case Outcome::page_unreadable:
            // One answer, not retried: the reader's own failure text.
            EXPECT_EQ(result.exit_status, command.page_failure.exit_status);
            {
                const std::size_t after = command.page_failure.after.empty() ? 0 : 1;
                ASSERT_EQ(lines.size(), 1u + after);
                EXPECT_THAT(lines[0], StartsWith(command.page_failure.line));
                if (after) {
                    EXPECT_EQ(lines[1], command.page_failure.after);
                    EXPECT_EQ(result.stdout_text, "");
                }
            }
            break;
        case Outcome::not_run:
            break;
    }
    // A signal would show as 128 and more.
    EXPECT_LT(result.exit_status, 128);

    // A failed run leaves no partial file: absent, or empty when a snapshot
    // run failed after its streams had ended without a record.
    if (result.exit_status != 0 && std::filesystem::exists(out_file)) {
        EXPECT_EQ(std::filesystem::file_size(out_file), 0u) << out_file;
    }
}

// Readable parameters in test listings.
void PrintTo(const Command& command, std::ostream* os) { *os << command.name; }
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

std::string case_name(const ::testing::TestParamInfo<std::tuple<Command, FaultCase>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Families, FaultMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(kCommands), ::testing::ValuesIn(kFaults)),
                         case_name);

}  // namespace
}  // namespace vantel::testing
