// The built vantel-sim as clients see it: real sockets, real gRPC.
#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "proto/grpc_service.grpc.pb.h"
#include "sim/generator.h"

namespace sim {
namespace {

using nlohmann::json;

// The process ID keeps test processes that run side by side out of each other's files; within one
// process the same name gives the same path.
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "/process-test-" + std::to_string(::getpid()) + "-" + name;
}

// How a child starts: whether to wait for its first line, where its
// standard error goes, and a descriptor limit it cannot raise.
struct ChildSetup {
    // When false, the constructor returns right after the fork: the ports stay 0, first_line stays
    // empty and the pipe is kept for rest_of_output().
    bool wait_for_ready = true;
    // Empty leaves the child writing to the test's own standard error.
    std::string stderr_path;
    // 0 keeps the inherited limit.
    rlim_t max_files = 0;
};

// One vantel-sim child; killed when the test ends.
struct Child {
    // -1 when there is no child to signal or reap: before the fork, or once stop() has collected
    // it.
    pid_t pid = -1;
    // Both stay 0 unless the ready line was read and parsed, so the tests check them to learn
    // whether start-up succeeded.
    int grpc = 0, mon = 0;
    std::string first_line;

    explicit Child(std::vector<std::string> args, const ChildSetup& setup = {}) {
        args.insert(args.begin(), VANTEL_SIM_BIN);
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here until execv has
        // run in the child.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        // Close-on-exec drops both pipe ends in the started program, but the copy dup2 makes on
        // standard output survives. The child then holds one write end, and its exit ends the
        // stream.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            if (!setup.stderr_path.empty()) {
                const int err = ::open(setup.stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (err >= 0) ::dup2(err, STDERR_FILENO);
            }
            if (setup.max_files) {
                // Soft and hard limit are set alike, which is what keeps the child from raising
                // it. Exit code 126 tells a failure here from 127, a program that could not be
                // executed; _exit skips the exit handlers inherited from the test process.
                rlimit files{setup.max_files, setup.max_files};
                if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's write end is closed by now; while it stayed open, reads would never report
        // the end of the child's output.
        if (!setup.wait_for_ready) {
            out_fd = fds[0];
            return;
        }
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Polling for at most a second at a time keeps the 60-second deadline in force when the
        // child prints nothing. A child that exits early closes the pipe, so read returns 0 and
        // the loop ends at once.
        while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buf[256];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        // Without a newline, find gives npos and substr keeps all the output, which the tests then
        // show in their failure messages.
        first_line = out.substr(0, out.find('\n'));
        std::sscanf(first_line.c_str(), "ready grpc=%d mon=%d", &grpc, &mon);
    }

    // Exit status after SIGTERM (or of a child that already ended).
    int stop(int signal_number = SIGTERM) {
        // The guard matters: kill with a pid of -1 would signal every process the test is allowed
        // to signal. A signal_number of 0 sends nothing, so stop(0) just waits for a child that
        // ends by itself.
        if (pid <= 0) return -1;
        ::kill(pid, signal_number);
        int status = 0;
        // 1500 rounds of 10 ms give the child about 15 seconds to end before it is killed.
        for (int i = 0; i < 1500; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                // The child is reaped and its pid may be reused, so it is forgotten here and the
                // destructor's stop() does nothing.
                pid = -1;
                // Death by a signal is reported the way a shell does: SIGTERM, number 15, gives
                // 143.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // The child had to be killed; -1 equals no exit status, so a test that expects one fails.
        pid = -1;
        return -1;
    }

    // Everything the child wrote to standard output until it ended (for a
    // child not waited for at start).
    std::string rest_of_output() {
        std::string out;
        char buf[256];
        // Reads until the end of the stream, so it blocks while the child lives: call stop()
        // first. With no descriptor kept, the result is empty.
        for (ssize_t n; out_fd >= 0 && (n = ::read(out_fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
        return out;
    }

    ~Child() {
        stop(SIGKILL);
        if (out_fd >= 0) ::close(out_fd);
    }

    // Read end of the child's standard output, owned by this object. It is set only when the
    // constructor does not wait; otherwise the constructor has closed the pipe itself.
    int out_fd = -1;
};

// A file that cannot be opened reads as empty text.
std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

NSorvanClient::TResponse query_base_config(const std::string& host, int port, grpc::Status* status) {
    grpc::ChannelArguments args;
    // 256 MiB; gRPC's default limit for a received message is 4 MiB, which the configuration of a
    // big cluster can exceed.
    args.SetMaxReceiveMessageSize(256 << 20);
    auto channel = grpc::CreateCustomChannel(host + ":" + std::to_string(port), grpc::InsecureChannelCredentials(), args);
    auto stub = NSorvanClient::TGRpcServer::NewStub(channel);
    NSorvanClient::TBlobStorageConfigRequest request;
    request.set_domain(1);
    request.mutable_request()->set_rollback(true);
    // The answer carries one status per command in this order: status(0) is the base
    // configuration, status(1) the storage pools.
    request.mutable_request()->add_command()->mutable_querybaseconfig();
    request.mutable_request()->add_command()->mutable_readstoragepool()->set_boxid(UINT64_MAX);
    NSorvanClient::TResponse response;
    grpc::ClientContext context;
    // The deadline turns an address that never answers into a failed status instead of a test that
    // hangs.
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    *status = stub->BlobStorageConfig(&context, request, &response);
    return response;
}

TEST(Process, DefaultClusterAnswersOnEveryNodeAddress) {
    const std::string dump = temp_path("dump.json");
    // Port 0 lets the system choose a free port, which the child reports in its ready line, so
    // parallel runs do not collide.
    Child sim({"--grpc-port", "0", "--mon-port", "0", "--dump-scenario", dump});
    ASSERT_GT(sim.grpc, 0) << sim.first_line;
    ASSERT_GT(sim.mon, 0) << sim.first_line;

    std::vector<std::string> hosts = {"127.0.0.1"};
    for (uint32_t node = 1; node <= 12; ++node) hosts.push_back(node_address(node));
    for (size_t i = 0; i < hosts.size(); ++i) {
        grpc::Status status;
        auto response = query_base_config(hosts[i], sim.grpc, &status);
        ASSERT_TRUE(status.ok()) << hosts[i] << ": " << status.error_message();
        ASSERT_EQ(response.status(), 1u);
        const auto& config = response.blobstorageconfigresponse();
        ASSERT_EQ(config.status_size(), 2);
        // 12 nodes and 2 pools are the defaults of GeneratorOptions, as no argument changes them.
        EXPECT_EQ(config.status(0).baseconfig().node_size(), 12);
        EXPECT_EQ(config.status(1).storagepool_size(), 2);

        httplib::Client client(hosts[i], sim.mon);
        client.set_connection_timeout(5);
        // node_id=0 names no particular node: the answer describes the one whose address received
        // the request.
        auto page = client.Get("/viewer/json/sysinfo?node_id=0&enums=1");
        ASSERT_TRUE(page) << hosts[i];
        if (i == 0) {
            EXPECT_EQ(page->status, 404);  // 127.0.0.1 is no node
            continue;
        }
        ASSERT_EQ(page->status, 200);
        auto info = json::parse(page->body)["SystemStateInfo"][0];
        EXPECT_EQ(info["NodeId"], i);
        EXPECT_EQ(info["Host"], hosts[i]);
    }
    // The scenario is written again at exit, so the child must have ended before the file is read.
    EXPECT_EQ(sim.stop(), 0);
    std::ifstream in(dump);
    EXPECT_TRUE(json::parse(in).contains("base_config"));
    std::remove(dump.c_str());
}

TEST(Process, FaultsAtTheSocket) {
    Child sim({"--grpc-port", "0", "--mon-port", "0", "--fault", "127.0.1.1=refuse", "--fault", "127.0.1.2=hang",
               "--fault", "127.0.0.50=http-500", "--nodes", "4", "--dcs", "1", "--pool", "p:mirror-3:1",
               "--static-groups", "1"});
    ASSERT_GT(sim.mon, 0) << sim.first_line;

    httplib::Client refused("127.0.1.1", sim.mon);
    refused.set_connection_timeout(2);
    auto r = refused.Get("/viewer/json/sysinfo?node_id=0");
    ASSERT_FALSE(r);
    // One socket serves every address, so the connection is reset rather
    // than refused (before or after the request is written); either way no
    // request gets through.
    EXPECT_TRUE(r.error() == httplib::Error::Connection || r.error() == httplib::Error::Write ||
                r.error() == httplib::Error::Read)
        << r.error();

    httplib::Client hung("127.0.1.2", sim.mon);
    hung.set_connection_timeout(2);
    hung.set_read_timeout(1);
    auto h = hung.Get("/viewer/json/sysinfo?node_id=0");
    ASSERT_FALSE(h);
    // A Read error, unlike Connection, shows that the socket accepted the client and then stayed
    // silent for the one-second read timeout.
    EXPECT_EQ(h.error(), httplib::Error::Read);  // connected, never answered

    httplib::Client failing("127.0.0.50", sim.mon);  // an address that is no node's
    auto f = failing.Get("/viewer/json/sysinfo?node_id=1");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status, 500);

    // The fault on node 1's address covers the gRPC port as well, while node 3, which has no
    // fault, still answers.
    grpc::Status status;
    query_base_config("127.0.1.1", sim.grpc, &status);
    EXPECT_FALSE(status.ok());
    query_base_config("127.0.1.3", sim.grpc, &status);
    EXPECT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(sim.stop(), 0);
}

TEST(Process, ManyConcurrentConnections) {
    Child sim({"--grpc-port", "0", "--mon-port", "0", "--latency-ms", "200"});
    ASSERT_GT(sim.mon, 0) << sim.first_line;
    // With 200 ms of latency per request, serving 160 clients one after another would take 32
    // seconds, longer than the 30-second read timeout below. The test therefore needs requests to
    // be served in parallel.
    constexpr int kClients = 160;
    // One request first: the HTTP library builds its static parsing state on
    // first use, which the race detector cannot see guarded in a library
    // built without it.
    ASSERT_TRUE(httplib::Client(node_address(1), sim.mon).Get("/viewer/json/pdiskinfo?node_id=0&enums=1"));
    std::atomic<int> ok{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            // Clients are dealt over the 12 default nodes: i = 0 goes to node 1, i = 11 to node
            // 12, i = 12 to node 1 again.
            httplib::Client client(node_address(1 + i % 12), sim.mon);
            client.set_connection_timeout(10);
            client.set_read_timeout(30);
            auto page = client.Get("/viewer/json/pdiskinfo?node_id=0&enums=1");
            if (page && page->status == 200) ++ok;
        });
    }
    // All threads must end before ok is compared, and before the objects they capture by reference
    // go away.
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), kClients);
    EXPECT_EQ(sim.stop(SIGINT), 0);
}

TEST(Process, TokenOverTheWire) {
    Child sim({"--grpc-port", "0", "--mon-port", "0", "--token", "s3cret"});
    ASSERT_GT(sim.mon, 0) << sim.first_line;
    httplib::Client client("127.0.1.1", sim.mon);
    EXPECT_EQ(client.Get("/viewer/json/sysinfo?node_id=0")->status, 401);
    EXPECT_EQ(client.Get("/viewer/json/sysinfo?node_id=0", {{"Authorization", "OAuth s3cret"}})->status, 200);
    grpc::Status status;
    // query_base_config sends no token. Here the refusal is not a gRPC error: the call succeeds
    // and the response body carries status 128, whereas HTTP answers 401.
    auto response = query_base_config("127.0.1.1", sim.grpc, &status);
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(response.status(), 128u);
}

TEST(Process, TlsOnBothChannels) {
    const std::string cert = temp_path("cert.pem"), key = temp_path("key.pem");
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                " -addext subjectAltName=IP:127.0.0.1,IP:127.0.1.1 -keyout " + key + " -out " + cert +
                                " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    Child sim({"--grpc-port", "0", "--mon-port", "0", "--tls-cert", cert, "--tls-key", key});
    ASSERT_GT(sim.mon, 0) << sim.first_line;

    httplib::SSLClient https("127.0.1.1", sim.mon);
    // The certificate is self-signed and so serves as its own authority for the check.
    https.set_ca_cert_path(cert.c_str());
    https.enable_server_certificate_verification(true);
    auto page = https.Get("/viewer/json/sysinfo?node_id=0");
    ASSERT_TRUE(page) << httplib::to_string(page.error());
    EXPECT_EQ(page->status, 200);
    httplib::Client plain("127.0.1.1", sim.mon);
    plain.set_read_timeout(2);
    auto refused = plain.Get("/viewer/json/sysinfo?node_id=0");
    // Plain HTTP on the TLS port may fail outright or get an error page; only a 200 would be
    // wrong.
    EXPECT_TRUE(!refused || refused->status != 200);

    std::ifstream in(cert);
    std::stringstream pem;
    pem << in.rdbuf();
    grpc::SslCredentialsOptions options;
    // gRPC takes the PEM text itself rather than a path. The call is spelled out here because
    // query_base_config uses an insecure channel.
    options.pem_root_certs = pem.str();
    auto channel = grpc::CreateChannel("127.0.1.1:" + std::to_string(sim.grpc), grpc::SslCredentials(options));
    auto stub = NSorvanClient::TGRpcServer::NewStub(channel);
    NSorvanClient::TBlobStorageConfigRequest request;
    request.mutable_request()->add_command()->mutable_readsettings();
    NSorvanClient::TResponse response;
    grpc::ClientContext context;
    context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(20));
    auto status = stub->BlobStorageConfig(&context, request, &response);
    ASSERT_TRUE(status.ok()) << status.error_message();
    EXPECT_EQ(response.status(), 1u);
    EXPECT_EQ(sim.stop(), 0);
    std::remove(cert.c_str());
    std::remove(key.c_str());

    Child broken({"--grpc-port", "0", "--mon-port", "0", "--tls-cert", "/nonexistent", "--tls-key", "/nonexistent"});
    // No signal is sent: the child must end by itself with status 2.
    EXPECT_EQ(broken.stop(0), 2);
}

// One socket per port serves every node address: a cluster of more nodes
// than the process may open descriptors starts and answers on its last
// node's address over both channels.
TEST(Process, MoreNodesThanDescriptors) {
    constexpr uint32_t kNodes = 300;
    ChildSetup setup;
    // 64 descriptors for 300 nodes: one listening socket per node could not even be opened.
    setup.max_files = 64;
    Child sim({"--grpc-port", "0", "--mon-port", "0", "--nodes", std::to_string(kNodes), "--pdisks-per-node", "1",
               "--pool", "p:block-4-2:10", "--static-groups", "0"},
              setup);
    ASSERT_GT(sim.mon, 0) << sim.first_line;
    for (const uint32_t node : {1u, kNodes / 2, kNodes}) {
        SCOPED_TRACE(node);
        httplib::Client client(node_address(node), sim.mon);
        auto page = client.Get("/viewer/json/sysinfo?node_id=0");
        ASSERT_TRUE(page);
        ASSERT_EQ(page->status, 200);
        EXPECT_EQ(json::parse(page->body)["SystemStateInfo"][0]["NodeId"], node);
        grpc::Status status;
        query_base_config(node_address(node), sim.grpc, &status);
        EXPECT_TRUE(status.ok()) << status.error_message();
    }
    EXPECT_EQ(sim.stop(), 0);
}

// A port that is taken ends start-up with a message naming it, never a
// simulator that waits or spins.
TEST(Process, TakenPortEndsStartUpWithAMessage) {
    // Close-on-exec keeps the child from inheriting the listening socket. The address has port 0,
    // so bind picks a free port and getsockname below tells which.
    const int taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string port = std::to_string(ntohs(addr.sin_port));

    // Each round blocks one of the two ports and leaves the other free, so both listeners are
    // tried.
    for (const auto& which : {std::vector<std::string>{"--mon-port", port, "--grpc-port", "0"},
                              std::vector<std::string>{"--mon-port", "0", "--grpc-port", port}}) {
        SCOPED_TRACE(which[0] + " " + which[1] + " " + which[2] + " " + which[3]);
        const std::string err = temp_path("taken.err");
        ChildSetup setup;
        setup.stderr_path = err;
        Child sim(which, setup);
        // 0 means that no ready line was printed.
        EXPECT_EQ(sim.grpc, 0) << sim.first_line;
        EXPECT_EQ(sim.stop(0), 2);
        EXPECT_NE(file_text(err).find("cannot listen on port " + port), std::string::npos) << file_text(err);
        std::remove(err.c_str());
    }
    ::close(taken);
}

// SIGTERM and SIGINT end a simulator that has not yet started serving (here
// it waits to open its request log, a pipe no one reads).
TEST(Process, StopSignalEndsStartUp) {
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        const std::string fifo = temp_path("log.fifo");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        ChildSetup setup;
        // No ready line can come while the child is stuck on the pipe; waiting for it would use up
        // the constructor's 60 seconds.
        setup.wait_for_ready = false;
        Child sim({"--grpc-port", "0", "--mon-port", "0", "--request-log", fifo}, setup);
        ASSERT_GT(sim.pid, 0);
        // Give the child time to reach the pipe, so that the signal meets
        // its start-up rather than the program loader (the outcome is the
        // same either way; only then does the test tell anything).
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // 143 for SIGTERM and 130 for SIGINT. stop() gives the same number whether the signal
        // killed the child or the child exited with that code.
        EXPECT_EQ(sim.stop(signal_number), 128 + signal_number);
        // Read after stop(), when the child is gone and the stream has an end.
        EXPECT_EQ(sim.rest_of_output().find("ready"), std::string::npos);
        std::remove(fifo.c_str());
    }
}

TEST(Process, BadArgumentsFail) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--nodes"}, {"--bogus"}, {"--fault", "127.0.0.9=explode"}, {"--scenario", "/nonexistent.json"},
             {"--tls-cert", "x.pem"}, {"--pool", "p:block-4-2:1000"}}) {
        // The last case asks for 1000 groups, while the default cluster has 12 nodes x 2 PDisks x
        // 16 slots = 384 slots, too few for even one VDisk per group.
        Child sim(args);
        EXPECT_EQ(sim.grpc, 0);
        EXPECT_EQ(sim.stop(0), 2) << args[0];
    }
}

}  // namespace
}  // namespace sim
