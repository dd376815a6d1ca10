#pragma once

// The README's commands, read from README.md itself, for the tests that run
// them as written.

#include <string>
#include <vector>

namespace vantel::testing {

struct ReadmeCommand {
    std::string section;  // text of the heading above it
    std::string line;     // as written
    std::vector<std::string> words;
};

// Splits a command line as a POSIX shell would for the forms the README
// uses: blanks, '...' and "..." quoting, backslash escapes and an unquoted
// "#" comment. Anything else (pipes, variables, redirections) is refused
// with std::invalid_argument, so the README keeps to commands a test can
// run as written.
std::vector<std::string> shell_words(const std::string& line);

// The heading of the rehearsal on a captured copy, whose commands run in
// their own test.
inline constexpr const char* REHEARSAL_SECTION = "Rehearse a change on a copy of your cluster";

// The whole of README.md.
std::string readme_text();

// Code lines are indented by four blanks; those whose first word is
// `program` are its commands, in the order written.
std::vector<ReadmeCommand> readme_commands(const std::string& program = "vantel");

}  // namespace vantel::testing
