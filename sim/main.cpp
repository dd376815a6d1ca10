// vantel-sim: a simulated storage cluster for vantel's tests and demo.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/capture_main.h"
#include "sim/cluster_state.h"
#include "sim/generator.h"
#include "sim/host_map.h"
#include "sim/options.h"
#include "sim/request_log.h"
#include "sim/scenario.h"
#include "sim/sim_server.h"
#include "vantel_version.h"

namespace {

// SIGINT and SIGTERM, taken by a thread of their own at any moment: while
// the simulator starts they end it at once (as they would have without
// being taken), once it serves they stop it in order.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        // Every thread started from here on inherits the mask.
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        std::thread([this] { run(); }).detach();
    }

    // From now on a signal stops the server instead of ending the process.
    void serving() {
        std::lock_guard lock(mutex_);
        serving_ = true;
    }

    // A file being written is finished before a signal ends the process.
    std::mutex& writing() { return writing_; }

    void wait() {
        std::unique_lock lock(mutex_);
        received_.wait(lock, [this] { return signal_ != 0; });
    }

private:
    void run() {
        int number = 0;
        sigwait(&signals_, &number);
        std::unique_lock lock(mutex_);
        if (!serving_) {
            std::lock_guard files(writing_);
            signal(number, SIG_DFL);
            pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
            raise(number);
        }
        signal_ = number;
        received_.notify_all();
    }

    sigset_t signals_;
    std::mutex mutex_, writing_;
    std::condition_variable received_;
    bool serving_ = false;
    int signal_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The version of the vantel build this simulator belongs to; only as
    // the sole argument, otherwise an unknown argument as before.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "vantel " VANTEL_VERSION "\n";
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "capture")
        return sim::run_capture(std::vector<std::string>(argv + 2, argv + argc));
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << sim::usage_text();
            return 0;
        }
    }
    try {
        sim::Options options = sim::parse_options(argc, argv);

        // Never destroyed: its thread may take a signal until the process
        // ends. Static, so that the leak checker of sanitizer builds sees it
        // kept.
        static StopSignals& stop_signals = *new StopSignals;
        signal(SIGPIPE, SIG_IGN);

        // Every connection served takes a descriptor.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }

        sim::SharedState shared;
        shared.state = options.scenario.empty() ? sim::generate_cluster(options.generator)
                                                : sim::load_scenario_file(options.scenario);
        if (options.verbose) sim::print_host_map(std::cerr, shared.state);
        if (!options.dump_scenario.empty()) {
            std::lock_guard writing(stop_signals.writing());
            sim::dump_scenario_file(shared.state, options.dump_scenario);
        }
        if (options.dump_only) return 0;

        sim::RequestLog log;
        if (!options.request_log.empty()) log.open(options.request_log);

        sim::SimServer server(shared, options, log.enabled() ? &log : nullptr);
        server.start();
        stop_signals.serving();
        std::printf("ready grpc=%d mon=%d\n", server.grpc_port(), server.mon_port());
        std::fflush(stdout);

        stop_signals.wait();
        server.stop();

        if (!options.dump_scenario.empty()) {
            std::lock_guard lock(shared.mutex);
            sim::dump_scenario_file(shared.state, options.dump_scenario);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vantel-sim: " << e.what() << "\n";
        return 2;
    }
}
