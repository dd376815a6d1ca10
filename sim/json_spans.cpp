/*
 * Splits one JSON object into its members in a single forward pass, without decoding any value. A
 * cursor moves over the text while object_members asks it for key, colon, value and comma in turn.
 * Keys are copied, but each value is a view into the caller's text, which must outlive the result.
 * The first error throws with the byte the cursor had reached.
 */
#include "sim/json_spans.h"

#include <string>

namespace sim {

namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const {
        if (at_end()) fail("unexpected end");
        return text_[pos_];
    }
    void expect(char c) {
        skip_blanks();
        if (peek() != c) fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    // A string starting at the current '"'; returns its raw inside.
    std::string_view string() {
        if (peek() != '"') fail("expected a string");
        // An escape is stepped over as two characters, so \" does not end the string. A backslash
        // as the last character puts the cursor past the end, which the next peek() reports.
        const size_t begin = ++pos_;
        while (peek() != '"') pos_ += peek() == '\\' ? 2 : 1;
        return text_.substr(begin, pos_++ - begin);
    }

    // Any value; returns its raw text.
    std::string_view value() {
        skip_blanks();
        const size_t begin = pos_;
        const char first = peek();
        if (first == '"') {
            string();
        } else if (first == '{' || first == '[') {
            // One depth counts both kinds of bracket without pairing them, so [1} passes as a
            // value here. Brackets inside strings do not count, since string() steps over them
            // whole.
            size_t depth = 0;
            do {
                const char c = peek();
                if (c == '"') {
                    string();
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                else if (c == '}' || c == ']') --depth;
                ++pos_;
            } while (depth > 0);
        } else {
            while (!at_end() && std::string_view(",}] \t\r\n").find(text_[pos_]) == std::string_view::npos) ++pos_;
            // Without this, {"a": } would yield an empty value.
            if (pos_ == begin) fail("expected a value");
        }
        return text_.substr(begin, pos_ - begin);
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw std::invalid_argument("scenario is not JSON: " + what + " at byte " + std::to_string(pos_));
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::vector<std::pair<std::string, std::string_view>> object_members(std::string_view text) {
    Scanner in(text);
    std::vector<std::pair<std::string, std::string_view>> out;
    in.expect('{');
    in.skip_blanks();
    if (in.peek() == '}') {
        in.expect('}');
    } else {
        for (;;) {
            // A key must follow a comma, so {"a": 1,} fails in string(). Repeated keys are all
            // kept.
            in.skip_blanks();
            const std::string key(in.string());
            in.expect(':');
            out.emplace_back(key, in.value());
            in.skip_blanks();
            if (in.peek() == ',') {
                in.expect(',');
                continue;
            }
            in.expect('}');
            break;
        }
    }
    in.skip_blanks();
    if (!in.at_end()) in.fail("text after the object");
    return out;
}

}  // namespace sim
