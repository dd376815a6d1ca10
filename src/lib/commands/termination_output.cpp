/*
 * Collects the lines of a fatal error and then prints them in one of two forms, chosen by the
 * command's arguments: a JSON record on standard output or plain text on standard error. The hint
 * lines appear only in the plain form.
 */
#include "lib/commands/termination_output.h"

#include <iostream>

#include "lib/commands/json_result.h"

namespace vantel {

void TerminationOutput::add_line(std::string line) {
    lines_.push_back(std::move(line));
}

void TerminationOutput::add_hint_line(std::string line) {
    hint_lines_.push_back(std::move(line));
}

void TerminationOutput::print(const ParsedArgs& args) const {
    // The type is checked before get_string, so an absent or non-string format falls through to
    // the plain form.
    const std::optional<std::string> format = args.has("format") && args.get_value("format").is_string()
                                                  ? std::optional<std::string>(args.get_string("format"))
                                                  : std::nullopt;
    if (format == "json") {
        print_json();
    } else {
        print_pretty();
    }
}

void TerminationOutput::print_json() const {
    std::string description;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The newline goes before each line but the first: "a" and "b" give "a\nb", with none at
        // the end.
        description += (i ? "\n" : "") + lines_[i];
    }
    print_json_result("error", description, std::cout);
}

void TerminationOutput::print_pretty() const {
    // Flushed first, so that what the command already printed comes before the error when both
    // streams share a terminal.
    std::cout.flush();
    for (const std::string& line : lines_) {
        std::cerr << line << "\n";
    }
    for (const std::string& line : hint_lines_) {
        std::cerr << line << "\n";
    }
    std::cerr.flush();
}

}  // namespace vantel
