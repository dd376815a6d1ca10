#pragma once

// A page pattern made of plain texts with one group between each two, such
// as "<tr>(.*?)</tr>" or "<thead><tr>(.*?)</tr></thead><tbody>(.*?)</tbody>".
// Its groups follow from where the match lies: the plain texts have fixed
// lengths, and a lazy group ends where the next plain text first appears.
// So RE2 is only asked for the extent of the match, which its automaton
// answers many times faster than the engines that track groups; the
// pattern, and so every match, stays exactly what it says.

#include <cstddef>
#include <string>
#include <vector>

#include <re2/re2.h>

namespace vantel {

class FencedPattern {
public:
    // texts: the plain texts (no pattern characters), one more than the
    // groups; group: the pattern of every group, "(.*?)" with "." across
    // lines when there are several (each then ends at the first appearance
    // of the text after it). The pattern is
    // texts[0] + group + texts[1] + group + ... Throws std::invalid_argument
    // for texts or groups this cannot read.
    FencedPattern(std::vector<std::string> texts, const std::string& group, const RE2::Options& options = {});
    FencedPattern(const FencedPattern&) = delete;
    FencedPattern& operator=(const FencedPattern&) = delete;

    // As RE2::FindAndConsume: the first match in *input, its groups, and
    // *input moved past it. groups must hold one piece per group.
    bool find_and_consume(re2::StringPiece* input, re2::StringPiece* groups) const;
    // As RE2::PartialMatch and RE2::FullMatch.
    bool partial_match(re2::StringPiece text, re2::StringPiece* groups) const;
    bool full_match(re2::StringPiece text, re2::StringPiece* groups) const;

    const RE2& pattern() const { return pattern_; }

private:
    bool match(re2::StringPiece text, RE2::Anchor anchor, re2::StringPiece* whole, re2::StringPiece* groups) const;

    std::vector<std::string> texts_;
    RE2 pattern_;
};

}  // namespace vantel
