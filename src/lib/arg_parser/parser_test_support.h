#pragma once

// Runs a parser in-process: captures both standard streams and the status of
// a ProcessExit, so parse results and error reports can be checked together.

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "lib/arg_parser/arg_parser.h"

namespace vantel::testing {

struct Captured {
    std::optional<int> exit_status;  // absent when the call returned normally
    std::string out;
    std::string err;
};

// Redirects std::cout and std::cerr for its lifetime.
class StreamCapture {
public:
    StreamCapture() : old_out_(std::cout.rdbuf(out_.rdbuf())), old_err_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~StreamCapture() {
        std::cout.rdbuf(old_out_);
        std::cerr.rdbuf(old_err_);
    }
    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* old_out_;
    std::streambuf* old_err_;
};

inline Captured capture(const std::function<void()>& body) {
    Captured result;
    StreamCapture streams;
    try {
        body();
    } catch (const ProcessExit& exit) {
        result.exit_status = exit.status;
    }
    result.out = streams.out();
    result.err = streams.err();
    return result;
}

// Fixes the terminal width for the wrapping printer during a test.
class ScopedColumns {
public:
    explicit ScopedColumns(const char* columns) {
        if (const char* old = std::getenv("COLUMNS")) {
            old_ = old;
        }
        ::setenv("COLUMNS", columns, 1);
    }
    ~ScopedColumns() {
        if (old_) {
            ::setenv("COLUMNS", old_->c_str(), 1);
        } else {
            ::unsetenv("COLUMNS");
        }
    }

private:
    std::optional<std::string> old_;
};

}  // namespace vantel::testing
