/*
 * Compares form_urlencode with exact expected strings for empty input, escaping and pair order.
 */
#include "lib/transport/url.h"

#include <gtest/gtest.h>

namespace vantel {
namespace {

TEST(FormUrlencode, EncodesEverythingButUnreservedCharacters) {
    struct Case {
        UrlParams params;
        const char* expected;
    };
    // The utf8 value is one character in two bytes, and each byte gets its own escape. The empty
    // value of "m" still keeps its "=".
    const Case cases[] = {
        {{}, ""},
        {{{"node_id", "1,2,3"}}, "node_id=1%2C2%2C3"},
        {{{"a b", "c d"}}, "a+b=c+d"},
        {{{"path", "/dev/disk:by-id"}}, "path=%2Fdev%2Fdisk%3Aby-id"},
        {{{"keep", "AZaz09_.-~"}}, "keep=AZaz09_.-~"},
        {{{"q", "x&y=z+%?#"}}, "q=x%26y%3Dz%2B%25%3F%23"},
        {{{"utf8", "\xc3\xa9"}}, "utf8=%C3%A9"},
        // Insertion order, not key order.
        {{{"z", "1"}, {"a", "2"}, {"m", ""}}, "z=1&a=2&m="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form_urlencode(c.params), c.expected);
    }
}

}  // namespace
}  // namespace vantel
