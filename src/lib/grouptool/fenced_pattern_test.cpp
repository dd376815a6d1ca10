/*
 * Compares FencedPattern with RE2 itself: the same compiled pattern is run over the same texts
 * through both, and results, groups and remaining input must agree. RE2's answer is the
 * expectation, so new patterns or texts can be added without working out matches by hand. A second
 * test covers the combinations the constructor has to refuse.
 */
#include "lib/grouptool/fenced_pattern.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vantel {
namespace {

// Sets whether "." also matches a line break, which the constructor demands once there is more
// than one group.
RE2::Options across(bool lines) {
    RE2::Options options;
    options.set_dot_nl(lines);
    return options;
}

struct PatternCase {
    std::vector<std::string> texts;
    std::string group;
    bool across_lines;
};

// The pages' own patterns, and one whose texts repeat inside each other.
const std::vector<PatternCase> PATTERNS = {
    {{"<tr>", "</tr>"}, "(.*?)", true},
    {{"<th>", "</th>"}, "(.*?)", false},
    {{"<small>", "</small>"}, "(.*)", false},
    {{"<div id='hugeheapusageid' class='collapse'>", "</div>"}, "(.*?)", false},
    {{"<thead><tr>", "</tr></thead><tbody>", "</tbody>"}, "(.*?)", true},
    {{"ab", "ba", "ab"}, "(.*?)", true},
};

// The texts aim at the edges of a match: empty groups, unclosed tags, line breaks and overlapping
// fences. In "ababab" the pattern ab, ba, ab finds nothing, since "ba" first appears at offset 3
// and leaves only "b" for the closing text. In "abba abxbayab ab ba ab" it matches twice, with
// groups "" and " ", then " ab " and " ".
const std::vector<std::string> TEXTS = {
    "",
    "no tags at all",
    "<tr>one</tr><tr>two</tr>\n<tr></tr><tr>three\nlines</tr>",
    "<tr><tr>x</tr></tr> <tr>open only",
    "<th>a</th><th>b\n</th><th></th><th>c</th>",
    "<small>1 / 2 / 3</small>",
    "<small>a</small> and <small>b</small>",
    "<small>\n</small>",
    "<div id='hugeheapusageid' class='collapse'><table><tbody>x</tbody></table></div></div>",
    "<div id='hugeheapusageid' class='collapse'>\n</div><div id='hugeheapusageid' class='collapse'>y</div>",
    "<table><thead><tr><th>A</th></tr></thead><tbody>\n<tr><td>1</td></tr>\n</tbody></table>"
    "<table><thead><tr><th>B</th></tr></thead><tbody></tbody></table>",
    "<thead><tr>x</tr></thead><tbody>y</tr></thead><tbody>z</tbody></tbody>",
    "<thead><tr>no body</tr></thead><thead><tr>h</tr></thead><tbody>b</tbody>",
    "ababab",
    "abba abxbayab ab ba ab",
    "aba\nbab",
};

// The first text is enough to tell the patterns apart, as no two entries of PATTERNS share it.
std::string describe(const PatternCase& pattern, const std::string& text) {
    return "pattern " + pattern.texts.front() + "... on '" + text + "'";
}

// Every answer is RE2's own, groups included, for each way the pages use a
// pattern: consecutive finds, a first match, a whole-text match.
TEST(FencedPattern, AnswersAsTheSamePatternWithItsGroups) {
    for (const auto& pattern : PATTERNS) {
        const FencedPattern fenced(pattern.texts, pattern.group, across(pattern.across_lines));
        const RE2& plain = fenced.pattern();
        const int groups = plain.NumberOfCapturingGroups();
        // The vectors below are sized by this count, and FencedPattern writes one piece per group
        // into them, so a mismatch has to stop the test here.
        ASSERT_EQ(groups, static_cast<int>(pattern.texts.size()) - 1);
        for (const auto& text : TEXTS) {
            SCOPED_TRACE(describe(pattern, text));
            // Both vectors get their full size up front because args and arg_pointers hold
            // addresses of their elements; growing them later would leave those pointers dangling.
            std::vector<re2::StringPiece> expected(groups), got(groups);
            std::vector<RE2::Arg> args(groups);
            std::vector<const RE2::Arg*> arg_pointers;
            for (int i = 0; i < groups; ++i) {
                args[i] = &expected[i];
                arg_pointers.push_back(&args[i]);
            }

            re2::StringPiece expected_rest(text), got_rest(text);
            // The loop ends by itself: fenced texts are never empty, so every successful find
            // moves the input forward.
            for (int round = 0;; ++round) {
                const bool found = RE2::FindAndConsumeN(&expected_rest, plain, arg_pointers.data(), groups);
                ASSERT_EQ(fenced.find_and_consume(&got_rest, got.data()), found) << "find " << round;
                ASSERT_EQ(got_rest.data(), expected_rest.data());
                if (!found) {
                    break;
                }
                for (int i = 0; i < groups; ++i) {
                    // Comparing addresses as well as sizes catches a group that has the right text
                    // in the wrong place, such as an empty one.
                    EXPECT_EQ(got[i].data(), expected[i].data()) << "group " << i;
                    EXPECT_EQ(got[i].size(), expected[i].size()) << "group " << i;
                }
            }

            for (const bool whole : {false, true}) {
                const bool found = whole ? RE2::FullMatchN(text, plain, arg_pointers.data(), groups)
                                         : RE2::PartialMatchN(text, plain, arg_pointers.data(), groups);
                // Views the buffer of text itself, so the group offsets taken below are measured
                // from the same start on both sides.
                const re2::StringPiece piece(text);
                ASSERT_EQ(whole ? fenced.full_match(piece, got.data()) : fenced.partial_match(piece, got.data()), found)
                    << (whole ? "full" : "partial");
                // Without a match the pieces still hold values from an earlier one, so they are
                // compared only when found is true.
                for (int i = 0; found && i < groups; ++i) {
                    EXPECT_EQ(std::string(got[i]), std::string(expected[i])) << "group " << i;
                    EXPECT_EQ(got[i].data() - text.data(), expected[i].data() - text.data()) << "group " << i;
                }
            }
        }
    }
}

TEST(FencedPattern, RefusesWhatItCannotRead) {
    // The first five rows fail the checks on texts and options. The last two have just two texts
    // and get past those, but are refused for their group count: 0 and 2 capturing groups where 1
    // is needed.
    const std::vector<PatternCase> refused = {
        {{"<tr>"}, "(.*?)", true},                    // no group
        {{"<t.>", "</tr>"}, "(.*?)", true},           // a pattern character in a text
        {{"<tr>", ""}, "(.*?)", true},                // an empty text
        {{"a", "b", "c"}, "(.*)", true},              // greedy groups in a row
        {{"a", "b", "c"}, "(.*?)", false},            // lazy groups that stop at line breaks
        {{"<tr>", "</tr>"}, "(?:.*?)", true},         // not a capturing group
        {{"<tr>", "</tr>"}, "((.*?))", true},         // two groups
    };
    for (const auto& pattern : refused) {
        EXPECT_THROW(FencedPattern(pattern.texts, pattern.group, across(pattern.across_lines)), std::invalid_argument)
            << pattern.group << " after " << pattern.texts.front();
    }
}

}  // namespace
}  // namespace vantel
