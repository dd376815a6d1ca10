#include "lib/grouptool/fenced_pattern.h"

#include <stdexcept>

namespace vantel {

namespace {

std::string joined(const std::vector<std::string>& texts, const std::string& group, const RE2::Options& options) {
    if (texts.size() < 2) {
        throw std::invalid_argument("a fenced pattern needs a text on each side of a group");
    }
    // Only a group that takes anything, as little as it can, ends at the
    // first appearance of the text after it.
    if (texts.size() > 2 && (group != "(.*?)" || !options.dot_nl())) {
        throw std::invalid_argument("only lazy groups across lines can follow one another: " + group);
    }
    std::string pattern;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty() || texts[i].find_first_of("\\^$.|?*+()[]{}") != std::string::npos) {
            throw std::invalid_argument("not a plain text: '" + texts[i] + "'");
        }
        pattern += (i == 0 ? "" : group) + texts[i];
    }
    return pattern;
}

}  // namespace

FencedPattern::FencedPattern(std::vector<std::string> texts, const std::string& group, const RE2::Options& options)
    : texts_(std::move(texts)), pattern_(joined(texts_, group, options), options) {
    if (!pattern_.ok() || pattern_.NumberOfCapturingGroups() != static_cast<int>(texts_.size()) - 1) {
        throw std::invalid_argument("group '" + group + "' is not one capturing group");
    }
}

bool FencedPattern::match(re2::StringPiece text, RE2::Anchor anchor, re2::StringPiece* whole,
                          re2::StringPiece* groups) const {
    if (!pattern_.Match(text, 0, text.size(), anchor, whole, 1)) {
        return false;
    }
    // The match is texts[0] group texts[1] ... group texts[n]: each group
    // starts after its text and ends at the next text's first appearance
    // (the last group ends where the closing text does).
    const std::size_t last = texts_.size() - 1;
    std::size_t at = texts_[0].size();
    for (std::size_t i = 1; i <= last; ++i) {
        const std::size_t end = i == last ? whole->size() - texts_[last].size() : whole->find(texts_[i], at);
        groups[i - 1] = whole->substr(at, end - at);
        at = end + texts_[i].size();
    }
    return true;
}

bool FencedPattern::find_and_consume(re2::StringPiece* input, re2::StringPiece* groups) const {
    re2::StringPiece whole;
    if (!match(*input, RE2::UNANCHORED, &whole, groups)) {
        return false;
    }
    input->remove_prefix(static_cast<std::size_t>(whole.end() - input->begin()));
    return true;
}

bool FencedPattern::partial_match(re2::StringPiece text, re2::StringPiece* groups) const {
    re2::StringPiece whole;
    return match(text, RE2::UNANCHORED, &whole, groups);
}

bool FencedPattern::full_match(re2::StringPiece text, re2::StringPiece* groups) const {
    re2::StringPiece whole;
    return match(text, RE2::ANCHOR_BOTH, &whole, groups);
}

}  // namespace vantel
