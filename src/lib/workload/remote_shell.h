#pragma once

// Commands on cluster hosts through the remote shell client "ssh". The host
// and every word go to ssh as separate arguments and no local shell is
// involved; file contents travel only on standard input, never on a command
// line. ssh never asks anyone anything (batch mode, bounded connect time),
// and a remote command that runs too long is ended and counts as failed.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantel {

class StopSignals;

// How long one remote command may take before it is ended.
inline constexpr std::chrono::seconds kRemoteCommandLimit{60};

struct ProgramCall {
    std::vector<std::string> argv;
    std::optional<std::string> input;  // standard input; empty when absent
    bool capture_output = false;       // else standard output is the tool's own
    std::chrono::milliseconds limit = kRemoteCommandLimit;
};

struct ProgramResult {
    int exit_status = 0;     // 128 + the signal when the program was killed
    bool timed_out = false;  // ended by the tool after the limit
    std::string output;      // standard output when captured
};

// Runs a program (looked up in PATH) and waits for it, at most the call's
// limit: then it is killed and the result says so. Standard error is the
// tool's own. Throws when the program cannot be started.
ProgramResult run_program(const ProgramCall& call);

using ProgramRunner = std::function<ProgramResult(const ProgramCall& call)>;

// "ssh -o BatchMode=yes -o ConnectTimeout=10 -- HOST WORDS...": after "--"
// the host can only be a destination, even when it begins with "-".
std::vector<std::string> ssh_argv(const std::string& host, const std::vector<std::string>& command);

// The process killer run with superuser rights: sudo killall -SIGNAL sorvan.
std::vector<std::string> kill_command(const std::string& signal);

// How a remote file write treats a file already at the path.
enum class Existing {
    replace,  // moved over it in one step
    keep,     // never touched: the write fails unless it already holds the same content
};

// A command that, with superuser rights, copies its standard input into a
// new file of mode 0600 beside `path` and then moves it to `path`; no file
// is ever truncated in place. `path` must be a plain absolute path.
std::vector<std::string> write_file_command(const std::string& path, Existing existing);

// Runs remote commands one at a time, checking each one's exit status, and
// starts none once a stop was asked for.
class RemoteShell {
public:
    RemoteShell(ProgramRunner run, const StopSignals* stop) : run_(std::move(run)), stop_(stop) {}

    // Runs the words on the host; `what` names the step in errors. Returns
    // the captured output. Throws GeneralError when the step fails and
    // StopRequested, before starting it, when a stop was asked for.
    std::string run(const std::string& host, const std::vector<std::string>& words, const std::string& what,
                    const std::optional<std::string>& input = std::nullopt, bool capture_output = false) const;

    void restart_process(const std::string& host, const std::string& signal) const;
    void write_file(const std::string& host, const std::string& path, const std::string& content,
                    Existing existing) const;

private:
    ProgramRunner run_;
    const StopSignals* stop_;
};

}  // namespace vantel
