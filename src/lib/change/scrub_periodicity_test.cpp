/*
 * Checks the conversion of periodicity texts to seconds and the refusal of malformed or oversized
 * ones. Accepted texts run as one parameterized case each, while refused ones are looped over
 * inside plain tests.
 */
#include "lib/change/scrub_periodicity.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/commands/errors.h"

namespace vantel {
namespace {

struct ScrubCase {
    std::string text;
    std::uint64_t seconds;
};

class ScrubPeriodicityTest : public ::testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubPeriodicityTest, ParsesToSeconds) {
    EXPECT_EQ(parse_scrub_periodicity(GetParam().text), GetParam().seconds) << GetParam().text;
}

// 1d2h3m4s is 86400 + 7200 + 180 + 4 = 93784. Leading zeros do not make a number octal: 007m is 7
// * 60 = 420.
INSTANTIATE_TEST_SUITE_P(Texts, ScrubPeriodicityTest,
                         ::testing::Values(ScrubCase{"1d2h3m4s", 93784}, ScrubCase{"disable", 0}, ScrubCase{"", 0},
                                           ScrubCase{"90m", 5400}, ScrubCase{"2d", 172800}, ScrubCase{"5s", 5},
                                           ScrubCase{"1h30s", 3630}, ScrubCase{"0d0h0m0s", 0}, ScrubCase{"48h", 172800},
                                           ScrubCase{"007m", 420}));

TEST(ScrubPeriodicityErrorTest, RefusesOtherTexts) {
    for (const std::string text : {"2h1d", "1x", "1d 2h", " 1d", "d", "1.5h", "-1s", "Disable", "1D", "1d2h3m4s5s"}) {
        // Catching the error by hand, rather than with EXPECT_THROW, lets the test compare the
        // whole message and so tell a format error from one about size.
        try {
            parse_scrub_periodicity(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const GeneralError& e) {
            EXPECT_EQ(std::string(e.what()), "Incorrect scrub periodicity format " + text);
        }
    }
}

TEST(ScrubPeriodicityErrorTest, RefusesTotalsBeyondTheSetting) {
    // The first text exceeds 64 bits by its digits alone, the second only once its days are
    // multiplied by 86400.
    for (const std::string text : {"99999999999999999999s", "213503982334602d", "18446744073709551615s1m"}) {
        EXPECT_THROW(parse_scrub_periodicity(text), GeneralError) << text;
    }
    // The accepted side of the limit: the largest 64-bit number of seconds, and one day less than
    // the number of days refused above.
    EXPECT_EQ(parse_scrub_periodicity("18446744073709551615s"), 18446744073709551615ull);
    EXPECT_EQ(parse_scrub_periodicity("213503982334601d"), 213503982334601ull * 86400);
}

}  // namespace
}  // namespace vantel
