#pragma once

#include <string>
#include <vector>

#include "lib/arg_parser/parsed_args.h"

namespace vantel {

// The text of a fatal error: error lines and hint lines, printed as one JSON
// status record when the command's --format is json, else line by line on
// standard error.
class TerminationOutput {
public:
    void add_line(std::string line);
    void add_hint_line(std::string line);

    void print(const ParsedArgs& args) const;
    void print_json() const;
    void print_pretty() const;

    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<std::string>& hint_lines() const { return hint_lines_; }

private:
    std::vector<std::string> lines_;
    std::vector<std::string> hint_lines_;
};

}  // namespace vantel
