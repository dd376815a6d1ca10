/*
 * Checks that object_members returns the exact raw text of each member, in order, and throws on
 * text that is not one complete object.
 */
#include "sim/json_spans.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

TEST(JsonSpans, MembersKeepTheirRawText) {
    using Members = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string text;
        Members members;
    };
    // Brackets and escaped quotes inside strings must not end a value early, and blanks around a
    // value are not part of it.
    const std::vector<Case> cases = {
        {"{}", {}},
        {" { } ", {}},
        {R"({"a": 1, "b": -2.5e3 ,"c":true})", {{"a", "1"}, {"b", "-2.5e3"}, {"c", "true"}}},
        {R"({"base_config": {"Node": [{"NodeId": 1}], "X": "}]"}, "t": []})",
         {{"base_config", R"({"Node": [{"NodeId": 1}], "X": "}]"})"}, {"t", "[]"}}},
        {R"({"s": "a \"quoted\" \\ {", "n": null})", {{"s", R"("a \"quoted\" \\ {")"}, {"n", "null"}}},
        {"{\n\"nested\": [[1, [2]], {\"k\": [3]}]\n}\n", {{"nested", R"([[1, [2]], {"k": [3]}])"}}},
    };
    for (const auto& c : cases) {
        Members got;
        // The views point into c.text, so they are copied into strings to compare by content.
        for (const auto& [key, value] : object_members(c.text)) got.emplace_back(key, std::string(value));
        EXPECT_EQ(got, c.members) << c.text;
    }
    // These stop at different steps: "[]" at the opening brace, an unclosed array at the end of
    // the text.
    for (const std::string bad : {"", "[]", "{", R"({"a": })", R"({"a": 1} x)", R"({"a" 1})", R"({"a": [1, 2)",
                                  R"({"a": "open)", R"({a: 1})"}) {
        EXPECT_THROW(object_members(bad), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace sim
