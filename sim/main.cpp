// vantel-sim: a simulated storage cluster for vantel's tests and demo.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "sim/capture_main.h"
#include "sim/cluster_state.h"
#include "sim/generator.h"
#include "sim/host_map.h"
#include "sim/options.h"
#include "sim/request_log.h"
#include "sim/scenario.h"
#include "sim/sim_server.h"

int main(int argc, char** argv) {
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

        // Signals are taken by sigwait below; every thread started from here
        // on inherits the mask.
        sigset_t stop_signals;
        sigemptyset(&stop_signals);
        sigaddset(&stop_signals, SIGINT);
        sigaddset(&stop_signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
        signal(SIGPIPE, SIG_IGN);

        // Two listening sockets per node address, plus connections.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
        }

        sim::SharedState shared;
        shared.state = options.scenario.empty() ? sim::generate_cluster(options.generator)
                                                : sim::load_scenario_file(options.scenario);
        if (options.verbose) sim::print_host_map(std::cerr, shared.state);
        if (!options.dump_scenario.empty()) sim::dump_scenario_file(shared.state, options.dump_scenario);
        if (options.dump_only) return 0;

        sim::RequestLog log;
        if (!options.request_log.empty()) log.open(options.request_log);

        sim::SimServer server(shared, options, log.enabled() ? &log : nullptr);
        server.start();
        std::printf("ready grpc=%d mon=%d\n", server.grpc_port(), server.mon_port());
        std::fflush(stdout);

        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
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
