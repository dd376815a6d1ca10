#pragma once

// Pieces shared by the fuzz targets.

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace vantel::fuzz {

// Sends std::cout and std::cerr into a discarded buffer while alive: help
// pages and error reports would otherwise flood the fuzzer's own output.
class SilencedStreams {
public:
    SilencedStreams() : out_(std::cout.rdbuf(&sink_)), err_(std::cerr.rdbuf(&sink_)) {}
    ~SilencedStreams() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
        std::cout.clear();
        std::cerr.clear();
    }
    SilencedStreams(const SilencedStreams&) = delete;
    SilencedStreams& operator=(const SilencedStreams&) = delete;

private:
    std::stringbuf sink_;
    std::streambuf* out_;
    std::streambuf* err_;
};

// Splits the input at NUL bytes into words (a trailing NUL ends the last word).
inline std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; std::getline(in, word, '\0');) {
        words.push_back(word);
    }
    return words;
}

}  // namespace vantel::fuzz
