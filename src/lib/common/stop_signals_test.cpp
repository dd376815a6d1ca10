/*
 * Raises real signals in the test process and checks that StopSignals notes them, cuts pauses
 * short and gives the earlier handlers back. std::raise returns only after the handler has run, so
 * an expectation can follow it directly. Each raise needs a StopSignals or a test handler in
 * place, as the default action would end the process. The last test checks the message and exit
 * status of a stopped command.
 */
#include "lib/common/stop_signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "lib/arg_parser/process_exit.h"
#include "lib/common/clock.h"
#include "lib/common/run_tally.h"

namespace vantel {
namespace {

using namespace std::chrono_literals;

volatile std::sig_atomic_t g_earlier_handler_calls = 0;
void earlier_handler(int) { g_earlier_handler_calls = g_earlier_handler_calls + 1; }

TEST(StopSignals, EitherSignalAsksForAStopAndEndsAPause) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const StopSignals stop;
        SystemClock clock(stop);
        EXPECT_EQ(stop.requested(), 0);
        EXPECT_NO_THROW(stop.check());
        EXPECT_FALSE(stop.wait(1ms));

        std::raise(signal);
        EXPECT_EQ(stop.requested(), signal);
        EXPECT_THROW(stop.check(), StopRequested);
        // A pause of an hour ends at once; so does every later one.
        EXPECT_TRUE(stop.wait(1h));
        // The clock was built on the same StopSignals, so its sleep is cut short as well;
        // otherwise the test would hang here for an hour.
        clock.sleep_for(1h);
        // The first signal is the one that counts.
        std::raise(signal == SIGINT ? SIGTERM : SIGINT);
        EXPECT_EQ(stop.requested(), signal);
    }
}

TEST(StopSignals, TheEarlierHandlersComeBackAfterwards) {
    struct sigaction earlier {};
    earlier.sa_handler = earlier_handler;
    struct sigaction saved_int {}, saved_term {};
    ::sigaction(SIGINT, &earlier, &saved_int);
    ::sigaction(SIGTERM, &earlier, &saved_term);
    {
        const StopSignals stop;
        std::raise(SIGTERM);
        EXPECT_EQ(g_earlier_handler_calls, 0);
    }
    std::raise(SIGINT);
    std::raise(SIGTERM);
    // The raise inside the block went to StopSignals and is not counted. The two are one SIGINT
    // and one SIGTERM raised after it, so both handlers came back.
    EXPECT_EQ(g_earlier_handler_calls, 2);
    ::sigaction(SIGINT, &saved_int, nullptr);
    ::sigaction(SIGTERM, &saved_term, nullptr);
    // A new watch starts with no stop asked for.
    const StopSignals fresh;
    EXPECT_EQ(fresh.requested(), 0);
}

// The statuses are 128 plus the signal number: 130 for SIGINT (2) and 143 for SIGTERM (15).
TEST(StopSignals, AStoppedCommandSaysWhatItDidAndExitsWithTheSignalsStatus) {
    const struct {
        int signal;
        std::string counts;
        int status;
    } cases[] = {{SIGINT, "7 moves", 130}, {SIGTERM, "42 actions, 3 failed", 143}};
    for (const auto& c : cases) {
        RunTally tally("cluster balance");
        ::testing::internal::CaptureStderr();
        try {
            tally.stopped(c.signal, c.counts);
        } catch (const ProcessExit& exit) {
            EXPECT_EQ(exit.status, c.status);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cluster balance: stopped after " + c.counts + "\n");
    }
    EXPECT_EQ(count_of(1, "move", "moves"), "1 move");
    EXPECT_EQ(count_of(0, "move", "moves"), "0 moves");
}

}  // namespace
}  // namespace vantel
