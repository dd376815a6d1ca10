// cluster balance: move VDisks away from overfull PDisks pass by pass.
//
// Each pass starts from a fresh snapshot, waits while the cluster is
// degraded or busy replicating, and then moves at most one VDisk. The
// controller chooses where the VDisk goes; a rolled-back trial shows its
// choice, and when that choice does not help, a second trial marks the PDisks
// that must not receive the VDisk INACTIVE around the reassignment inside the
// same transaction. The command stops once no candidate can be moved, or
// after the first pass of a dry run.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

#include "cmd/units.h"
#include "lib/balance/candidates.h"
#include "lib/balance/layout_counts.h"
#include "lib/balance/messages.h"
#include "lib/balance/moves.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/clock.h"
#include "lib/common/host_access_options.h"
#include "lib/common/node_monitoring.h"
#include "lib/transport/request_cache.h"
#include "lib/common/shared_options.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/common/run_tally.h"
#include "lib/common/status_output.h"
#include "lib/common/stop_signals.h"

namespace vantel::cmd::cluster_balance {

namespace {

using namespace vantel::balance;

constexpr std::chrono::seconds kBusyClusterPause{15};
constexpr std::chrono::seconds kNothingToMovePause{10};

void add_options(ArgumentParser& parser) {
    parser.add_argument({"--max-replicating-pdisks"},
                        {.type = Conversion::Integer, .help = "Limit number of maximum replicating PDisks in the cluster"});
    parser.add_argument({"--only-from-overpopulated-pdisks"}, {.action = Action::StoreTrue, .help = "Move vdisks out only from pdisks with over expected slot count"});
    add_basic_format_options(parser);
}

// Progress lines go to standard output.
void say(const ParsedArgs& args, const std::string& line) {
    print_if_not_quiet(args, line, std::cout);
}

void trace(const ParsedArgs& args, const std::string& line) {
    print_if_verbose(args, line, std::cout);
}

// What the run has done and how it stops: a signal ends it before the next
// request that could change the cluster, never in the middle of one.
struct Run {
    const StopSignals& stop;
    Clock& clock;
    RunTally tally{"cluster balance"};
    std::size_t moves = 0;

    std::string counts() const { return count_of(moves, "move", "moves"); }
    void pause(std::chrono::seconds duration) {
        tally.show(counts());
        clock.sleep_for(duration);
        tally.clear();
    }
};

struct Pass {
    const ParsedArgs& args;
    Run& run;
    LayoutCounts counts;
    Mode mode = Mode::general;
    std::map<std::uint32_t, std::uint32_t> histogram;
};

// Sends the move for real (or rolled back with --dry-run). A refused commit
// ends the run with status 1; it moved nothing, so it is not reported as a
// relocation even when the reassignment on its own would have worked.
void commit(const Pass& pass, MoveRequest move) {
    pass.run.stop.check();
    move.request.set_rollback(is_dry_run(pass.args));
    const auto response = invoke_bsc_request(move.request);
    if (!is_successful_bsc_response(move.request, response)) {
        report_request_result(pass.args, move.request, response);
        return;
    }
    if (const auto done = reassignment_at(response, move.reassign_index)) {
        pass.run.moves += move.request.rollback() ? 0 : 1;  // a rolled-back commit moved nothing
        say(pass.args, relocated_text(done->from, done->to, pass.counts.used(done->from), pass.counts.used(done->to)));
    }
}

// Tries to move the VDisk of one slot; true when a move was committed.
bool attempt(const Pass& pass, const TVSlot& vslot, bool steered) {
    pass.run.stop.check();
    const PDiskId source = get_pdisk_id(vslot.vslotid());
    const std::uint32_t source_usage = pass.counts.used(source);
    trace(pass.args, checking_text(get_vslot_id(vslot.vslotid()), source_usage));
    // In general mode a move helps only towards a PDisk at least two slots emptier.
    if (pass.mode == Mode::general &&
        !has_pdisk_used_at_most(pass.histogram, static_cast<std::int64_t>(source_usage) - 2)) {
        return false;
    }

    MoveRequest move = trial_move(vslot);
    const auto trial = invoke_bsc_request(move.request);
    if (trial.status_size() != 1) {
        return false;
    }
    const auto target = reassignment_at(trial, 0);
    if (!target) {
        return false;
    }
    switch (judge_target(pass.counts, *target)) {
        case TargetVerdict::improves:
            commit(pass, std::move(move));
            return true;
        case TargetVerdict::over_slot_limit:
            say(pass.args, slot_limit_notice_text(target->from, target->to, pass.counts.used_with_donors(target->to),
                                                  pass.counts.expected(target->to)));
            return false;
        case TargetVerdict::no_improvement:
            break;
    }
    if (!steered) {
        return false;
    }
    // The statuses of the pass's snapshot may be old by now: a PDisk that
    // someone changed meanwhile is left alone, and the others go back to
    // what they are now.
    flush_cache();
    const DriveStatuses fresh = drive_statuses(*fetch_base_config());
    const auto blocked = unchanged_pdisks(pdisks_to_block(pass.counts, pass.mode, source_usage), pass.counts, fresh);
    move = steered_move(vslot, blocked, fresh);
    if (!succeeded_at(invoke_bsc_request(move.request), move.reassign_index)) {
        return false;
    }
    commit(pass, std::move(move));
    return true;
}

// Plain attempts on every candidate of the bucket first, then steered ones
// in the same order; true once one move was committed.
bool move_one_of(const Pass& pass, std::vector<const TVSlot*> bucket, std::mt19937_64& random) {
    std::shuffle(bucket.begin(), bucket.end(), random);
    for (const bool steered : {false, true}) {
        for (const TVSlot* vslot : bucket) {
            if (attempt(pass, *vslot, steered)) {
                return true;
            }
        }
    }
    return false;
}

// Some group runs with two or more VDisks down: moving another one now could
// cost its data.
bool cluster_degraded(const ParsedArgs& args, const NSorvanBlobStorage::TBaseConfig& base) {
    const auto histogram = non_ready_slot_histogram(base);
    if (!has_degraded_group(histogram)) {
        return false;
    }
    say(args, "There are groups with more than one non READY vslot, waiting...");
    trace(args, non_ready_histogram_text(histogram));
    return true;
}

bool too_many_replicating(const ParsedArgs& args, const NSorvanBlobStorage::TBaseConfig& base) {
    const auto limit = args.get_optional_int("max_replicating_pdisks");
    if (!limit) {
        return false;
    }
    const auto replicating = replicating_pdisks(base);
    const auto count = static_cast<std::int64_t>(replicating.size());
    if (count <= *limit) {
        return false;
    }
    say(args, replication_wait_text(static_cast<std::size_t>(count - *limit)));
    trace(args, replicating_pdisks_text(replicating));
    return true;
}

std::set<std::uint32_t> healthy_groups(const ParsedArgs& args, const NSorvanBlobStorage::TBaseConfig& base,
                                       const LayoutCounts& counts) {
    std::set<std::uint32_t> dynamic;
    for (const auto& group : base.group()) {
        if (is_dynamic_group(group.groupid())) {
            dynamic.insert(group.groupid());
        }
    }
    const auto healthy = filter_healthy_groups(dynamic, {}, base, counts.vslot_records());
    std::set<std::uint32_t> unhealthy;
    std::set_difference(dynamic.begin(), dynamic.end(), healthy.begin(), healthy.end(),
                        std::inserter(unhealthy, unhealthy.end()));
    if (!unhealthy.empty()) {
        trace(args, unhealthy_groups_text(unhealthy));
    }
    return healthy;
}

void passes(const ParsedArgs& args, Run& run) {
    const bool only_overpopulated = args.get_optional_bool("only_from_overpopulated_pdisks").value_or(false);
    std::mt19937_64 random{std::random_device{}()};
    for (;;) {
        run.stop.check();
        flush_cache();
        const auto base = fetch_base_config();
        if (cluster_degraded(args, *base) || too_many_replicating(args, *base)) {
            run.pause(kBusyClusterPause);
            continue;
        }
        Pass pass{.args = args, .run = run, .counts = count_layout(*base), .mode = Mode::general, .histogram = {}};
        const auto healthy = healthy_groups(args, *base, pass.counts);

        const auto overpopulated = overpopulated_pdisks(pass.counts);
        if (overpopulated.empty()) {
            say(args, "No overpopulated pdisks found");
            if (only_overpopulated) {
                print_status(args, true, "");
                return;
            }
        }
        Candidates candidates = choose_candidates(pass.counts, healthy, overpopulated, only_overpopulated);
        if (candidates.vslots.empty()) {
            say(args, "No vdisks suitable for relocation found, waiting..");
            run.pause(kNothingToMovePause);
            continue;
        }
        pass.mode = candidates.mode;
        const std::string count = std::to_string(candidates.vslots.size());
        say(args, pass.mode == Mode::overpopulated ? "Found " + count + " vdisks from overpopulated pdisks"
                                                   : "Found " + count + " vdisks suitable for relocation");

        pass.histogram = usage_histogram(pass.counts);
        trace(args, usage_histogram_text(pass.histogram));

        bool moved = false;
        for (auto& bucket : buckets_by_usage(pass.counts, candidates.vslots)) {
            if (move_one_of(pass, std::move(bucket), random)) {
                moved = true;
                break;
            }
        }
        // A dry run moved nothing, so every later pass would propose the
        // same move again.
        if (!moved || is_dry_run(args)) {
            print_status(args, true, "");
            return;
        }
    }
}

void do_(const ParsedArgs& args) {
    const StopSignals stop;
    SystemClock clock(stop);
    Run run{.stop = stop, .clock = clock};
    try {
        passes(args, run);
    } catch (const StopRequested&) {
        run.tally.stopped(stop.requested(), run.counts());
    }
}

}  // namespace

}  // namespace vantel::cmd::cluster_balance

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_cluster_balance{
    .name = "vantel_cmd_cluster_balance",
    .description = "Move vdisks out from overpopulated pdisks.",
    .add_options = &cluster_balance::add_options,
    .do_ = &cluster_balance::do_,
};

}  // namespace vantel::cmd
