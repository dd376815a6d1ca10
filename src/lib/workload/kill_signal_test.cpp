/*
 * Runs is_valid_kill_signal over a table of accepted and rejected texts, one test instance per
 * text.
 */
#include "lib/workload/kill_signal.h"

#include <gtest/gtest.h>

#include <string>

namespace vantel {
namespace {

struct KillSignalCase {
    std::string text;
    bool valid;
};

class KillSignalTest : public ::testing::TestWithParam<KillSignalCase> {};

// The text is printed in quotes on failure, so that an empty one or a trailing line feed can be
// seen.
TEST_P(KillSignalTest, AcceptsOnlyNamesAndNumbers) {
    EXPECT_EQ(is_valid_kill_signal(GetParam().text), GetParam().valid) << "'" << GetParam().text << "'";
}

// The rejected values fail at different steps. "00" has only digits but comes to 0, and "999"
// passes the length check but is not below NSIG. "1000000000000" is stopped by its length before
// any arithmetic, and "-9" by its first character. "KILL" with a line feed is five characters
// against four, so the size comparison turns it down; "9&" fails on the character after the digit.
INSTANTIATE_TEST_SUITE_P(Values, KillSignalTest,
                         ::testing::Values(KillSignalCase{"KILL", true}, KillSignalCase{"SIGKILL", true},
                                           KillSignalCase{"TERM", true}, KillSignalCase{"sigterm", true},
                                           KillSignalCase{"HUP", true}, KillSignalCase{"9", true},
                                           KillSignalCase{"1", true}, KillSignalCase{"15", true},
                                           // Signal 0 only tests that the process exists: no restart.
                                           KillSignalCase{"0", false}, KillSignalCase{"00", false},
                                           // Not signals at all, or beyond the signal range.
                                           KillSignalCase{"", false}, KillSignalCase{"SIG", false},
                                           KillSignalCase{"SIGSIGKILL", false}, KillSignalCase{"NOPE", false},
                                           KillSignalCase{"999", false}, KillSignalCase{"-9", false},
                                           KillSignalCase{"1000000000000", false},
                                           // Anything the remote shell would read as more than a word.
                                           KillSignalCase{"KILL; rm -rf /", false},
                                           KillSignalCase{"KILL sorvan", false}, KillSignalCase{"$(reboot)", false},
                                           KillSignalCase{"`reboot`", false}, KillSignalCase{"KILL|true", false},
                                           KillSignalCase{"9&", false}, KillSignalCase{"KILL\n", false}));

}  // namespace
}  // namespace vantel
