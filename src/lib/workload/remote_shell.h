#pragma once

// Commands on cluster hosts through the remote shell client "ssh". The host
// and every word go to ssh as separate arguments and no local shell is
// involved; file contents travel only on standard input, never on a command
// line.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantel {

// Runs a program (looked up in PATH) with the argument vector and waits for
// it. Standard input is `input` when given and empty otherwise; standard
// output and error are the tool's own. The exit status is not examined.
// Throws when the program cannot be started.
void run_program(const std::vector<std::string>& argv, const std::optional<std::string>& input = std::nullopt);

using ProgramRunner =
    std::function<void(const std::vector<std::string>& argv, const std::optional<std::string>& input)>;

// "ssh -- HOST WORDS...": after "--" the host can only be a destination,
// even when it begins with "-".
std::vector<std::string> ssh_argv(const std::string& host, const std::vector<std::string>& command);

// The process killer run with superuser rights: sudo killall -SIGNAL sorvan.
std::vector<std::string> kill_command(const std::string& signal);

// A command that copies its standard input into the file with superuser
// rights and discards its own output.
std::vector<std::string> write_file_command(const std::string& path);

// Sends the kill command to the host.
void restart_remote_process(const ProgramRunner& run, const std::string& host, const std::string& signal);

// Writes the content into the file on the host.
void write_remote_file(const ProgramRunner& run, const std::string& host, const std::string& path,
                       const std::string& content);

}  // namespace vantel
