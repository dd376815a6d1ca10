// "vantel-sim capture" against a running simulator: what it sends (only
// reads), where the token goes (nowhere but the requests), and what it
// leaves on disk when it refuses, fails or is stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/capture_support.h"
#include "tests/harness/text_files.h"
#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

namespace fs = std::filesystem;

// The tests here start a simulator, run "vantel-sim capture" against it as a separate process, and
// then judge the run from outside: by the simulator's request log, by the exit status and printed
// text, and by the files left behind. Most go through capture(), which supplies the endpoint and a
// controlled environment; those that need other endpoints, a terminal or a process they can signal
// build the command line themselves. The request log accumulates for as long as a simulator lives,
// so a test that shares one, or counts from a certain moment, clears the log first. Names are
// returned sorted so that they can be compared with a fixed list.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// 300 nodes: three viewer batches per entity.
SimOptions wide_cluster() {
    SimOptions options;
    // The batches expected below follow from the 300 nodes: 128 + 128 + 44, two full ones and a
    // remainder. One PDisk per node keeps the rest of the cluster small, since the VDisk pages
    // read grow with the number of VSlots.
    options.args = {"--nodes", "300", "--pdisks-per-node", "1", "--pdisk-types", "SSD", "--pool", "wide:block-4-2:12:SSD",
                    "--static-groups", "1"};
    return options;
}

// `name` serves twice, as the suffix of the test's name and as the name of the captured file, so
// it must be unique and made of letters and digits.
struct ChannelCase {
    std::string name;
    std::vector<std::string> options;
};

class CaptureReadOnly : public ::testing::TestWithParam<ChannelCase> {
protected:
    // Both channel cases share one simulator, because a cluster of this size is costly to set up
    // per case. State therefore carries over from one case to the next, and the test has to allow
    // for it.
    static void SetUpTestSuite() { source = std::make_unique<SimProcess>(wide_cluster()); }
    // Releasing it here ends the simulator with the suite instead of leaving it to the destruction
    // of static objects at program exit.
    static void TearDownTestSuite() { source.reset(); }
    static inline std::unique_ptr<SimProcess> source;
};

// Every request in the log is a read: the controller request is rolled back
// and asks for nothing but the configuration, the pools and the settings;
// every page is a viewer report or a VDisk's statistics, fetched with GET.
TEST_P(CaptureReadOnly, TheRequestLogHoldsOnlyReads) {
    // Without this the second case would also count the requests of the first, and the totals at
    // the end would double.
    source->clear_request_log();
    // The directory is shared between the cases too. A common file name would make the second
    // capture stop with "exists; add --force to replace it".
    const std::string file = source->dir() + "/" + GetParam().name + ".json";
    std::vector<std::string> options = GetParam().options;
    options.push_back("--with-vdisk-pages");
    const ProcessResult result = capture(*source, file, options);
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;

    // The expected page counts come from the simulator's own state, so they stay right if the
    // generated layout changes.
    const nlohmann::json state = source->scenario();
    const std::size_t vslots = state["base_config"]["VSlot"].size();
    const std::set<std::string> entities = {"sysinfo", "pdiskinfo", "vdiskinfo", "tabletinfo"};
    // regex_match must cover the whole path, so a page with anything after the two nine-digit
    // numbers falls through to the failure branch.
    const std::regex vdisk_page(R"(actors/vdisks/vdisk\d{9}_\d{9})");
    std::map<std::string, std::vector<std::size_t>> batches;
    std::size_t controller = 0, vdisk_pages = 0, index_pages = 0;
    for (const auto& entry : source->request_log()) {
        SCOPED_TRACE(entry.dump());
        // A logged controller call carries "request" on either channel. It has to be handled
        // before the GET check below, since over HTTP it arrives as a POST.
        if (entry.contains("request")) {
            ++controller;
            NSorvanBlobStorage::TConfigRequest request;
            // The log holds the message in protobuf text form. Parsing it back lets the checks
            // look at fields rather than at formatting.
            ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(entry["request"].get<std::string>(), &request));
            EXPECT_TRUE(request.rollback());
            // Fatal on a mismatch because the next lines index commands 0 to 2. An exact count
            // also rules out a fourth command that changes something.
            ASSERT_EQ(request.command_size(), 3);
            EXPECT_TRUE(request.command(0).has_querybaseconfig() && request.command(0).querybaseconfig().retrievedevices());
            EXPECT_TRUE(request.command(1).has_readstoragepool());
            EXPECT_TRUE(request.command(2).has_readsettings());
            continue;
        }
        ASSERT_EQ(entry["transport"], "http");
        EXPECT_EQ(entry["method"], "GET");
        const std::string path = entry["path"];
        std::map<std::string, std::string> params;
        // Parameters are logged as name and value pairs; a name given twice would keep just its
        // last value here.
        for (const auto& pair : entry["params"]) params[pair[0]] = pair[1];
        if (path.rfind("viewer/json/", 0) == 0) {
            // 12 is the length of "viewer/json/", so what remains is the entity, for instance
            // "pdiskinfo".
            const std::string entity = path.substr(12);
            EXPECT_TRUE(entities.count(entity)) << entity;
            // operator[] on this map yields an empty string for an absent parameter, so a missing
            // one fails the comparison instead of throwing.
            EXPECT_EQ(params["enums"], "1");
            EXPECT_EQ(params["merge"], "0");
            // node_id is a comma-separated list, so a batch of 128 nodes has 127 commas. The sizes
            // are kept in the order of the log.
            batches[entity].push_back(std::count(params["node_id"].begin(), params["node_id"].end(), ',') + 1);
        } else if (std::regex_match(path, vdisk_page)) {
            ++vdisk_pages;
            // A VDisk page is read in two forms: bare, and with exactly these two parameters. Any
            // other combination fails.
            EXPECT_TRUE(params.empty() || (params == std::map<std::string, std::string>{{"type", "stat"}, {"dbname", "LogoBlobs"}}));
        } else if (path == "vdisk/json/blobindexstat") {
            ++index_pages;
        } else {
            ADD_FAILURE() << "unexpected page " << path;
        }
    }
    // One controller request has to be enough on both channels: a retry or a second query would
    // show up here.
    EXPECT_EQ(controller, 1u);
    // Compares sizes and order: 128 + 128 + 44 = 300 nodes. An entity that was not asked for has
    // an empty list and fails as well.
    for (const auto& entity : entities) EXPECT_EQ(batches[entity], (std::vector<std::size_t>{128, 128, 44})) << entity;
    // Two forms of the page for each VSlot, plus one index page below, make three requests per
    // VSlot.
    EXPECT_EQ(vdisk_pages, 2 * vslots);
    EXPECT_EQ(index_pages, vslots);
}

INSTANTIATE_TEST_SUITE_P(Channels, CaptureReadOnly,
                         ::testing::Values(ChannelCase{"Grpc", {}}, ChannelCase{"Http", {"--http"}}),
                         [](const ::testing::TestParamInfo<ChannelCase>& info) { return info.param.name; });

// The controller over HTTP is one POST of a rolled-back request; nothing
// else is posted, and without --with-vdisk-pages no VDisk page is read.
TEST(CaptureHttpController, TheOnlyPostIsTheRolledBackRead) {
    SimProcess source;
    const ProcessResult result = capture(source, source.dir() + "/copy.json", {"--http"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    std::size_t posts = 0;
    for (const auto& entry : source.request_log()) {
        // value() gives entries without a path an empty one, and rfind with position 0 tests for a
        // prefix, so 0 would mean that a VDisk page was read.
        EXPECT_NE(entry.value("path", "").rfind("actors/vdisks/", 0), 0u) << "VDisk pages only when asked";
        if (entry["method"] != "POST") continue;
        ++posts;
        EXPECT_EQ(entry["path"], "tablets/app");
        ASSERT_TRUE(entry.contains("request")) << entry.dump();
        EXPECT_NE(entry["request"].get<std::string>().find("Rollback: true"), std::string::npos);
    }
    EXPECT_EQ(posts, 1u);
}

// Searched for verbatim in the output and the files, so it has to be a string that could not turn
// up there by chance.
const std::string kToken = "S3cret-T0ken-capture";

// The setup is a function, not a fixed value, because the token files go into the simulator's
// directory, which is known only once the test has started it.
struct TokenSource {
    std::string name;
    // Sets the token up in `dir` and returns the options and environment.
    std::function<std::pair<std::vector<std::string>, std::map<std::string, std::string>>(const std::string& dir)> setup;
};

std::vector<TokenSource> token_sources() {
    return {
        {"Environment", [](const std::string&) {
             // capture() adds its defaults with emplace, which keeps an entry already present, so
             // this value survives. The other two sources leave PELK_TOKEN out and get it unset,
             // which leaves the file as the place the token comes from.
             return std::make_pair(std::vector<std::string>{}, std::map<std::string, std::string>{{"PELK_TOKEN", kToken}});
         }},
        {"TokenFile", [](const std::string& dir) {
             // The stream is a temporary and is closed at the end of the statement, so the file is
             // complete before the capture starts. It ends in a newline that is not part of the
             // token.
             std::ofstream(dir + "/token.txt") << kToken << "\n";
             return std::make_pair(std::vector<std::string>{"--token-file", dir + "/token.txt"},
                                   std::map<std::string, std::string>{});
         }},
        {"HomeFile", [](const std::string& dir) {
             fs::create_directories(dir + "/home/.pelk");
             std::ofstream(dir + "/home/.pelk/token") << kToken << "\n";
             // Replaces the HOME that capture() would otherwise set to the simulator's directory;
             // the token file lies under this one.
             return std::make_pair(std::vector<std::string>{},
                                   std::map<std::string, std::string>{{"HOME", dir + "/home"}});
         }},
    };
}

class CaptureToken : public ::testing::TestWithParam<TokenSource> {};

// The token reaches the cluster on every request and nothing that capture
// writes: not the scenario, not its output.
TEST_P(CaptureToken, TravelsWithEveryRequestAndIsWrittenNowhere) {
    SimOptions options;
    options.scenario_file = scenario_path("capture_mixed.json");
    options.args = {"--token", kToken};
    SimProcess source(options);
    // A directory of its own, because the setup may put token.txt or home/ into the simulator's
    // directory. Those hold the token by design and would spoil both the file list and the search.
    const std::string out_dir = source.dir() + "/out";
    fs::create_directories(out_dir);
    auto [args, env] = GetParam().setup(source.dir());
    args.push_back("--with-vdisk-pages");
    const ProcessResult result = capture(source, out_dir + "/copy.json", args, env);
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;

    const auto log = source.request_log();
    // The loop below would pass on an empty log without having checked anything.
    ASSERT_FALSE(log.empty());
    for (const auto& entry : log) EXPECT_EQ(entry["token"], "ok") << entry.dump();
    EXPECT_EQ(result.stdout_text.find(kToken), std::string::npos);
    EXPECT_EQ(result.stderr_text.find(kToken), std::string::npos);
    // The exact list also shows that no temporary file is left beside the scenario.
    EXPECT_EQ(files_in(out_dir), std::vector<std::string>{"copy.json"});
    for (const auto& name : files_in(out_dir))
        EXPECT_EQ(read_file(out_dir + "/" + name).find(kToken), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Sources, CaptureToken, ::testing::ValuesIn(token_sources()),
                         [](const ::testing::TestParamInfo<TokenSource>& info) { return info.param.name; });

TEST(CaptureTokenRefused, AWrongTokenFailsWithoutAFileOrTheToken) {
    SimOptions options;
    options.args = {"--token", kToken};
    SimProcess source(options);
    const std::string wrong = "Wr0ng-" + kToken;
    const ProcessResult result = capture(source, source.dir() + "/copy.json", {}, {{"PELK_TOKEN", wrong}});
    // Status 1 is a capture that failed against the cluster; a run refused before it reads
    // anything ends with 2, as in the tests below.
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.stderr_text.find("vantel-sim capture: "), std::string::npos) << result.stderr_text;
    EXPECT_EQ(result.stderr_text.find(wrong), std::string::npos) << result.stderr_text;
    EXPECT_FALSE(fs::exists(source.dir() + "/copy.json"));
}

TEST(CaptureOutput, AnExistingFileIsKeptUnlessForced) {
    SimProcess source;
    const std::string file = source.dir() + "/copy.json";
    std::ofstream(file) << "keep me\n";
    // Cleared so that the emptiness check further down speaks of the refused run alone.
    source.clear_request_log();

    const ProcessResult refused = capture(source, file);
    EXPECT_EQ(refused.exit_status, 2);
    EXPECT_EQ(refused.stderr_text, "vantel-sim capture: " + file + " exists; add --force to replace it\n");
    EXPECT_EQ(read_file(file), "keep me\n");
    EXPECT_TRUE(source.request_log().empty()) << "refused before reading the cluster";

    const ProcessResult forced = capture(source, file, {"--force"});
    ASSERT_EQ(forced.exit_status, 0) << forced.stderr_text;
    // These are the numbers of the simulator's default cluster, 12 nodes with two PDisks each.
    // Changing that default means changing them here, and the 77 in the progress test as well.
    EXPECT_EQ(forced.stdout_text,
              "captured 12 nodes, 24 PDisks, 77 VSlots, 9 groups and 2 pools into " + file + "\n");
    EXPECT_TRUE(nlohmann::json::parse(read_file(file)).contains("base_config"));
}

TEST(CaptureOutput, ANodeAddressMapIsPrintedAtStartWithVerbose) {
    SimProcess source;
    std::ifstream in(scenario_path("capture_mixed.json"));
    nlohmann::json scenario = nlohmann::json::parse(in);
    // Keyed by node id written as a string, and given for two of the four nodes, so that lines
    // with and without an original host both appear.
    scenario["original_hosts"] = {{"1", "db-1.example"}, {"3", "db-3.example"}};
    const std::string file = source.dir() + "/mapped.json";
    std::ofstream(file) << scenario.dump();
    const std::string dump = source.dir() + "/dumped.json";
    // With --dump-only the program ends by itself, so run_process can wait for it. The simulator
    // started above merely lends its directory.
    const ProcessResult result = run_process(
        {vantel_sim_bin(), "--scenario", file, "--verbose", "--dump-scenario", dump, "--dump-only"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text,
              "node 1: 127.0.3.1 (was db-1.example)\nnode 2: 127.0.3.1\nnode 3: 127.0.3.2 (was db-3.example)\n"
              "node 4: 127.0.3.3\n");
    EXPECT_EQ(nlohmann::json::parse(read_file(dump))["original_hosts"], scenario["original_hosts"]);
}

// A capture stopped while it reads the VDisk pages leaves neither the
// scenario nor a temporary file behind.
TEST(CaptureOutput, AnInterruptedCaptureLeavesNoFile) {
    SimOptions options;
    // Slows the answers down so that the capture is still busy with its VDisk pages when the
    // polling loop notices the first one.
    options.args = {"--latency-ms", "50"};
    SimProcess source(options);
    const std::string out_dir = source.dir() + "/out";
    fs::create_directories(out_dir);
    std::vector<std::string> argv = capture_command(source, out_dir + "/copy.json", {"--with-vdisk-pages"});
    std::vector<char*> args;
    // The pointers refer into `argv`, which must stay unchanged until execv. They are built before
    // the fork, and execv needs the closing null.
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);

    // run_process returns when the program has ended, but this test needs the process id while the
    // capture is still running.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("PELK_TOKEN", kToken.c_str(), 1);
        // Core files allowed, as far as the hard limit lets: the capture must
        // turn them off itself.
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        // An unlimited hard limit is replaced by 1 << 20, that is 1048576 bytes, which is enough
        // to make the soft limit differ from 0.
        core.rlim_cur = core.rlim_max == RLIM_INFINITY ? (1 << 20) : core.rlim_max;
        ::setrlimit(RLIMIT_CORE, &core);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Wait until it is half-way: the first VDisk page has been asked for.
    bool half_way = false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. Once the child has ended the loop
    // stops too, so a capture that fails early leads to the assertion below and not to an endless
    // wait.
    while (!half_way && ::waitpid(pid, &status, WNOHANG) == 0) {
        for (const auto& entry : source.request_log())
            half_way = half_way || entry.value("path", "").rfind("actors/vdisks/", 0) == 0;
        if (!half_way) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(half_way) << "the capture ended before its VDisk pages";
    // With a token in its memory it writes no core file.
    const std::string limits = read_file("/proc/" + std::to_string(pid) + "/limits");
    // The two zeros are the soft and the hard limit. This has to be read before the signal is
    // sent, while the process still has its limits to show.
    EXPECT_TRUE(std::regex_search(limits, std::regex(R"(Max core file size +0 +0 )"))) << limits;
    ::kill(pid, SIGTERM);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // 128 + 15 = 143. WIFEXITED demands that the capture caught SIGTERM and exited on its own; a
    // process killed by the signal's default action would fail here, having had no chance to clean
    // up.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_TRUE(files_in(out_dir).empty());
}

TEST(CaptureTls, HttpsAndGrpcOverTlsAreVerifiedAgainstTheCaFile) {
    // mkdtemp writes the generated name over the six X characters, so this must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/vantel-capture-tls-XXXXXX";
    const std::string certs = ::mkdtemp(pattern);
    make_certificate(certs, "server");
    make_certificate(certs, "other");
    SimOptions options;
    options.args = {"--tls-cert", certs + "/server.pem", "--tls-key", certs + "/server.key"};
    SimProcess source(options);
    const std::string https = "https://127.0.0.1:" + std::to_string(source.mon_port());
    struct Case {
        std::string name;
        std::vector<std::string> args;
        int exit_status;
    };
    // TLS can be asked for in the endpoint's scheme or with --mon-protocol, and both must work
    // with the right certificate. The last two cases must fail and leave no file.
    const std::vector<Case> cases = {
        {"the server's certificate", {"-e", https, "--ca-file", certs + "/server.pem"}, 0},
        {"--mon-protocol https", {"-e", source.endpoint(), "--mon-protocol", "https", "--ca-file", certs + "/server.pem"}, 0},
        {"another certificate", {"-e", https, "--ca-file", certs + "/other.pem"}, 1},
        {"plain HTTP to a TLS server", {"-e", source.endpoint()}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = source.dir() + "/copy.json";
        // --force and the removal below keep the cases independent of one another. The short
        // timeout bounds the wait in the case where plain HTTP meets a TLS server.
        std::vector<std::string> argv{vantel_sim_bin(), "capture", "--grpc-port", std::to_string(source.grpc_port()),
                                      "--output", file, "--force", "--http-timeout", "2"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::map<std::string, std::string> env(kNoProxy.begin(), kNoProxy.end());
        env["PELK_TOKEN"] = UNSET_ENV;
        env["HOME"] = source.dir();
        // The first two cases leave a file. If it stayed, the failing ones would seem to have
        // written it.
        std::filesystem::remove(file);
        const ProcessResult result = run_process(argv, env);
        EXPECT_EQ(result.exit_status, c.exit_status) << result.stderr_text;
        EXPECT_EQ(fs::exists(file), c.exit_status == 0);
    }
    fs::remove_all(certs);
}

// Progress goes to standard error when that is a terminal, and nowhere else.
TEST(CaptureProgress, ShownOnATerminalOnly) {
    SimProcess source;
    const ProcessResult plain = capture(source, source.dir() + "/plain.json", {"--with-vdisk-pages"});
    ASSERT_EQ(plain.exit_status, 0) << plain.stderr_text;
    EXPECT_EQ(plain.stderr_text, "");

    // script(1) runs the capture on a pseudo-terminal and copies what it shows.
    std::string command;
    // script takes the command as one string for a shell, so the words are quoted to keep them
    // whole.
    for (const auto& word : capture_command(source, source.dir() + "/terminal.json", {"--with-vdisk-pages"}))
        command += "'" + word + "' ";
    std::map<std::string, std::string> env(kNoProxy.begin(), kNoProxy.end());
    env["PELK_TOKEN"] = UNSET_ENV;
    // -q drops script's own messages, -e passes on the exit status of the command, and /dev/null
    // takes the typescript. What the terminal showed, standard error included, arrives as script's
    // standard output.
    const ProcessResult shown = run_process({"script", "-qec", command, "/dev/null"}, env);
    ASSERT_EQ(shown.exit_status, 0) << shown.stdout_text;
    // The carriage return redraws the line in place. The 12 nodes fit into one batch per entity,
    // and the four entities make 4 batches.
    EXPECT_NE(shown.stdout_text.find("\rnode page batches 4 of 4"), std::string::npos) << shown.stdout_text;
    EXPECT_NE(shown.stdout_text.find("\rVDisk pages 77 of 77"), std::string::npos) << shown.stdout_text;
    // Two captures of an unchanged cluster must be identical byte for byte, so nothing that varies
    // from run to run may go into the file.
    EXPECT_EQ(read_file(source.dir() + "/terminal.json"), read_file(source.dir() + "/plain.json"));
}

TEST(CaptureCommandLine, HelpAndMistakes) {
    struct Case {
        std::vector<std::string> args;
        int exit_status;
        std::string stdout_has;
        std::string stderr_is;
    };
    // No simulator is started: help and mistakes in the options are settled before any connection.
    // Standard error is compared in full, standard output by a fragment.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "  capture ", ""},
        {{"capture", "--help"}, 0, "Usage: vantel-sim capture -e HOST[:PORT] --output FILE [OPTIONS]\n", ""},
        {{"capture", "--output", "x.json"}, 2, "", "vantel-sim capture: capture needs at least one --endpoint\n"},
        {{"capture", "-e", "127.0.0.1", "--output", "x.json", "--grpc-port", "many"}, 2, "",
         "vantel-sim capture: --grpc-port: not a number: 'many'\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{vantel_sim_bin()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult result = run_process(argv);
        EXPECT_EQ(result.exit_status, c.exit_status) << c.args.back();
        EXPECT_NE(result.stdout_text.find(c.stdout_has), std::string::npos) << result.stdout_text;
        EXPECT_EQ(result.stderr_text, c.stderr_is);
    }
}

TEST(CaptureCommandLine, NoClusterAnsweringLeavesNoFile) {
    SimOptions options;
    // The ports passed below are those of a running simulator, so it is the refused host that
    // makes the capture fail.
    options.args = {"--fault", std::string(kRefusedHost) + "=refuse"};
    SimProcess source(options);
    const std::string file = source.dir() + "/copy.json";
    const ProcessResult result = run_process(
        {vantel_sim_bin(), "capture", "-e", std::string(kRefusedHost) + ":" + std::to_string(source.mon_port()),
         "--grpc-port", std::to_string(source.grpc_port()), "--output", file},
        kNoProxy);
    EXPECT_EQ(result.exit_status, 1);
    // The prefix alone is compared, because the reason that follows depends on how the connection
    // failed.
    EXPECT_EQ(result.stderr_text.rfind("vantel-sim capture: no host answered the controller request: ", 0), 0u)
        << result.stderr_text;
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace vantel::testing
