// cluster workload run: an endless maintenance workload within the failure model of every group.

#include <time.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "cmd/units.h"
#include "lib/commands/errors.h"
#include "lib/common/clock.h"
#include "lib/common/host_access_options.h"
#include "lib/common/node_monitoring.h"
#include "lib/transport/request_cache.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/common/run_tally.h"
#include "lib/common/status_output.h"
#include "lib/common/stop_signals.h"
#include "lib/workload/actions.h"
#include "lib/workload/kill_signal.h"
#include "lib/workload/operations.h"
#include "lib/workload/recent_restarts.h"
#include "lib/workload/start_times.h"
#include "lib/workload/vslot_gate.h"

namespace vantel::cmd::cluster_workload_run {

namespace {

// Failed reads of the configuration tolerated in a row after the first.
constexpr int kConfigRetries = 3;
// Taken at the end of a round whether its action succeeded, failed or was never found.
constexpr std::chrono::seconds kRoundPause{1};

// Wipes, read-only requests, evicts and restarts are on unless disabled. Key changes and the two
// killers are off unless enabled.
void add_options(ArgumentParser& parser) {
    parser.add_argument({"--disable-wipes"}, {.action = Action::StoreTrue, .help = "Disable VDisk wipes"});
    parser.add_argument({"--disable-readonly"}, {.action = Action::StoreTrue, .help = "Disable VDisk SetVDiskReadOnly requests"});
    parser.add_argument({"--disable-evicts"}, {.action = Action::StoreTrue, .help = "Disable VDisk evicts"});
    parser.add_argument({"--disable-restarts"}, {.action = Action::StoreTrue, .help = "Disable node restarts"});
    parser.add_argument({"--enable-pdisk-encryption-keys-changes"}, {.action = Action::StoreTrue, .help = "Enable changes of PDisk encryption keys"});
    parser.add_argument({"--enable-kill-tablets"}, {.action = Action::StoreTrue, .help = "Enable tablet killer"});
    parser.add_argument({"--enable-kill-blob-depot"}, {.action = Action::StoreTrue, .help = "Enable RuroRodad killer"});
    parser.add_argument({"--kill-signal"},
                        {.type = Conversion::Text, .default_ = "KILL", .help = "Kill signal to send to restart node"});
}

// An option that was not given reads as false.
bool flag(const ParsedArgs& args, const char* dest) { return args.get_optional_bool(dest).value_or(false); }

WorkloadSwitches switches_of(const ParsedArgs& args) {
    return {
        .disable_wipes = flag(args, "disable_wipes"),
        .disable_readonly = flag(args, "disable_readonly"),
        .disable_evicts = flag(args, "disable_evicts"),
        .disable_restarts = flag(args, "disable_restarts"),
        .enable_pdisk_key_changes = flag(args, "enable_pdisk_encryption_keys_changes"),
        .enable_kill_tablets = flag(args, "enable_kill_tablets"),
        .enable_kill_blob_depot = flag(args, "enable_kill_blob_depot"),
    };
}

std::string utc_time_text(Clock::TimePoint when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &parts);
    return text;
}

// A dry run runs nothing on the hosts: its operations stop before any remote
// step, and a step that got this far anyway fails instead of running.
ProgramResult refuse_in_dry_run(const ProgramCall& /*call*/) {
    throw GeneralError("a dry run runs no command on the cluster's hosts");
}

// What one round reads from the cluster before it decides.
struct RoundReading {
    // Shared ownership keeps the configuration alive for the whole round, which refers to it by
    // plain reference and pointer.
    std::shared_ptr<const NSorvanBlobStorage::TBaseConfig> base;
    OrderedMap<std::uint32_t, std::string> node_fqdn;
    // Handed on to build_actions as it is, so an absent map stays distinct from an empty one.
    std::optional<std::map<std::uint32_t, std::int64_t>> start_times;
};

class Workload {
public:
    // args, clock and stop are kept by reference and must outlive the workload. In a dry run the
    // shell gets a runner that throws, so no remote program can start even if an operation asks
    // for one.
    Workload(const ParsedArgs& args, Clock& clock, const StopSignals& stop)
        : args_(args),
          switches_(switches_of(args)),
          kill_signal_(args.get_string("kill_signal")),
          clock_(clock),
          stop_(stop),
          shell_(is_dry_run(args) ? ProgramRunner(refuse_in_dry_run) : ProgramRunner(run_program), &stop),
          random_(std::random_device{}()) {}

    // Rounds until an error ends the run or a signal stops it between two steps.
    [[noreturn]] void run() {
        // Only a stop request is handled here; any other exception leaves run() and ends the
        // workload. Since run() is [[noreturn]], stopped() must not return.
        try {
            for (;;) {
                stop_.check();
                round();
            }
        } catch (const StopRequested&) {
            tally_.stopped(stop_.requested(), counts());
        }
    }

private:
    std::string counts() const {
        return count_of(actions_, "action", "actions") + ", " + std::to_string(failed_) + " failed";
    }

    void wait_for_next_round() {
        print_if_not_quiet(args_, "Waiting for the next round...", std::cout);
        tally_.show(counts());
        clock_.sleep_for(kRoundPause);
        tally_.clear();
    }

    // Step 1 with its retries: nullopt asks for the round to start again.
    std::optional<RoundReading> read_configuration() {
        try {
            // Without the flush, the reads below could be answered from the cache of an earlier
            // round, and the decisions would rest on an old state.
            flush_cache();
            RoundReading reading;
            reading.base = fetch_base_config();
            reading.node_fqdn = build_node_fqdn_map(*reading.base);
            reading.start_times = fetch_start_time_map(*reading.base);
            return reading;
        } catch (const std::exception&) {
            // The first failure sets the counter to 3 and the next three lower it to 0, each
            // asking for a new round. The fifth failure in a row finds 0 and is rethrown, which
            // ends the run.
            if (!config_retries_) {
                config_retries_ = kConfigRetries;
                return std::nullopt;
            }
            if (*config_retries_ > 0) {
                --*config_retries_;
                return std::nullopt;
            }
            throw;
        }
    }

    static void check_ready_slots(const NSorvanBlobStorage::TBaseConfig& base) {
        for (const auto& vslot : base.vslot()) {
            // Checked in one direction only: a slot flagged ready must have the status READY,
            // while a slot not flagged ready may have any status. A mismatch is thrown outside the
            // try block around perform, so it ends the run instead of counting as a failed action.
            if (vslot.ready() && vslot.status() != "READY") {
                throw GeneralError("VSlot " + vslot_id_text(get_vslot_id(vslot.vslotid())) +
                                   " is Ready while its status is " + vslot.status());
            }
        }
    }

    void round() {
        std::optional<RoundReading> reading = read_configuration();
        if (!reading) {
            return;
        }
        // This reference, and the view and gate built from it, rely on reading staying in scope
        // until the round ends.
        const NSorvanBlobStorage::TBaseConfig& base = *reading->base;
        JsonInfoMap tablets;
        // Tablet information is read only when one of the killers needs it; otherwise the map
        // stays empty.
        if (switches_.enable_kill_tablets || switches_.enable_kill_blob_depot) {
            tablets = fetch_json_info("tabletinfo");
        }
        // Reached only after a complete read, so the limit applies to failures in a row and not to
        // the total of a long run.
        config_retries_.reset();

        check_ready_slots(base);
        std::set<VSlotId> read_only;
        for (const auto& vslot : base.vslot()) {
            if (vslot.readonly()) {
                read_only.insert(get_vslot_id(vslot.vslotid()));
            }
        }
        // The key map is created once, with an entry for each storage node of that configuration,
        // and later rounds reuse it.
        if (!keys_) {
            keys_.emplace();
            for (const std::uint32_t node_id : storage_nodes(base)) {
                (*keys_)[node_id] = NodeKeys{};
            }
        }

        const WorkingMapReading vdisks = read_working_map(fetch_json_info("vdiskinfo"));
        for (const VSlotId& slot : vdisks.failed) {
            print_if_not_quiet(args_, "Failed to fetch VDisk status for VSlotId " + vslot_id_text(slot));
        }
        // One unreadable VDisk status is enough to skip the round, because the gate below judges
        // every action by the set of working VDisks.
        if (!vdisks.failed.empty()) {
            wait_for_next_round();
            return;
        }

        stop_.check();
        // Called only once all readings have succeeded, so an abandoned round does not count for
        // the restart history.
        recent_restarts_.start_round();

        const GroupGate gate(base, vdisks.working);
        const auto trace = [this](const std::string& text) { print_if_verbose(args_, text); };
        RoundView view;
        view.base = &base;
        view.read_only = std::move(read_only);
        view.recent_restarts = recent_restarts_.count();
        view.start_times = reading->start_times;
        // The lambda captures gate by reference, so the view must not be used after this round.
        // The slot id is taken apart into its three fields because the gate has its own parameter
        // type.
        view.can_act = [&](const VSlotId& slot) {
            return gate.can_act_on_vslot({std::get<0>(slot), std::get<1>(slot), std::get<2>(slot)}, trace);
        };
        const std::vector<WorkloadAction> actions = build_actions(switches_, view);
        // Having nothing to do is not an error: the next round reads the cluster again and may
        // find an action allowed.
        if (actions.empty()) {
            wait_for_next_round();
            return;
        }

        // The choice has two steps: first an action, then, for a grouped action, one of its
        // candidates. A grouped action is thus a single entry in the first draw, however many
        // candidates it has.
        const WorkloadAction& action = pick(actions, random_);
        print_always(action.label + " " + utc_time_text(clock_.now()));
        RoundContext context{args_, switches_, kill_signal_, gate, tablets, reading->node_fqdn, *keys_,
                             shell_, random_};
        try {
            const Candidate& candidate = action.grouped ? pick(action.candidates, random_) : action.candidates.front();
            if (action.grouped) {
                print_always(candidate.label);
            }
            perform(candidate, context);
            ++actions_;
            // This relies on the wording of the label, so a renamed restart action would no longer
            // be counted. The line comes after perform, so a failed restart is not recorded.
            if (action.label.starts_with("restart")) {
                recent_restarts_.restart_completed();
            }
        } catch (const std::exception& e) {
            ++actions_;
            // A failed action does not end the run. It counts in both totals: eight successes and
            // two failures give 10 actions and 2 failed.
            ++failed_;
            print_if_not_quiet(args_, "Failed to perform action: " + action.label + " with error: " + e.what());
        }
        wait_for_next_round();
    }

    const ParsedArgs& args_;
    const WorkloadSwitches switches_;
    const std::string kill_signal_;
    Clock& clock_;
    const StopSignals& stop_;
    const RemoteShell shell_;
    // Seeded from random_device, so each run takes its own sequence of choices.
    std::mt19937_64 random_;
    RunTally tally_{"cluster workload run"};
    std::size_t actions_ = 0;  // performed, failed ones included
    std::size_t failed_ = 0;

    // Uses clock_ in its initializer, so it must stay declared after it.
    RecentRestarts recent_restarts_{clock_};
    std::optional<std::map<std::uint32_t, NodeKeys>> keys_;
    // Empty while reads succeed; after a failure it holds the number of retries left.
    std::optional<int> config_retries_;
};

void do_(const ParsedArgs& args) {
    // The signal becomes part of a command line on every node; refuse
    // anything but a plain signal before touching the cluster.
    const std::string& signal = args.get_string("kill_signal");
    // Checked before the workload exists, so a bad value exits with status 1 without any request
    // being sent.
    if (!is_valid_kill_signal(signal)) {
        std::cerr << "ERROR: invalid --kill-signal value '" << signal
                  << "': expected a signal name (KILL or SIGKILL) or a signal number\n";
        std::cerr.flush();
        exit_process(1);
    }
    // stop is declared first because the clock and the workload both refer to it and must be
    // destroyed before it.
    const StopSignals stop;
    SystemClock clock(stop);
    Workload(args, clock, stop).run();
}

}  // namespace

}  // namespace vantel::cmd::cluster_workload_run

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_workload_run{
    .name = "vantel_cmd_cluster_workload_run",
    .description = "Create workload to stress failure model",
    .add_options = &cluster_workload_run::add_options,
    .do_ = &cluster_workload_run::do_,
};

}  // namespace vantel::cmd
