// The word-wrapping printer: random texts, indents and widths. Every output
// line fits the width, and the printer never loses text.
//
// Input: one byte for the width, then the text, the first-line indent and
// the continuation indent separated by NUL bytes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lib/arg_parser/process_exit.h"
#include "lib/arg_parser/wrap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantel;
    if (size == 0) {
        return 0;
    }
    const std::size_t width = data[0];
    std::vector<std::string> parts = fuzz::split_words(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    parts.resize(3);
    const std::string& text = parts[0];
    const std::string& initial = parts[1];
    const std::string& subsequent = parts[2];

    // One line at a time, as the printer fills it. Printable ASCII keeps the
    // check simple: one byte is one column and decoding changes nothing.
    const auto printable = [](const std::string& s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= ' ' && c <= '~'; });
    };
    if (printable(text) && printable(initial) && printable(subsequent) && width > initial.size() &&
        width > subsequent.size()) {
        std::string joined;
        const auto lines = fill_line(text, initial, subsequent, width);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& indent = i == 0 ? initial : subsequent;
            if (lines[i].size() > width || lines[i].compare(0, indent.size(), indent) != 0) {
                std::abort();  // a line wider than the terminal, or without its indent
            }
            joined += lines[i].substr(indent.size());
        }
        if (joined != text) {
            std::abort();  // text lost, doubled or reordered
        }
    }

    // The whole printer, whose width comes from COLUMNS.
    ::setenv("COLUMNS", std::to_string(width).c_str(), 1);
    fuzz::SilencedStreams silenced;
    std::ostringstream out;
    try {
        print_with_word_wrapping(text, initial, subsequent, out);
    } catch (const ProcessExit&) {
        // An indent that leaves no room.
    }
    return 0;
}
