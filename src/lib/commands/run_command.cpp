/*
 * Runs the chosen command and turns whatever it throws into an exit status and a message.
 * run_command looks up the first command word, calls its entry and sorts exceptions by kind: known
 * kinds get a prefixed line through finish, others also get a diagnostic report on standard error.
 * type_name, plain_name and repository_path shorten compiler-made names and paths for that report.
 * All error paths end in exit_process(1), while an exit requested by the command itself passes
 * through.
 */
#include "lib/commands/run_command.h"

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <typeinfo>

#include "lib/commands/errors.h"
#include "lib/commands/termination_output.h"

namespace vantel {

namespace {

std::string type_name(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence std::free as the deleter. If it fails, the
    // raw name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

}  // namespace

std::string plain_name(std::string_view name) {
    // Cut the parameters and everything after them (a lambda's own name
    // follows its function's parameters).
    int angles = 0;
    std::size_t end = name.size();
    // A parenthesis inside angle brackets does not count, so a return type such as
    // std::function<void()> cannot end the name early. With i > 0, a leading parenthesis does not
    // leave an empty name.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<') {
            ++angles;
        } else if (name[i] == '>') {
            --angles;
        } else if (name[i] == '(' && angles == 0 && i > 0) {
            end = i;
            break;
        }
    }
    name = name.substr(0, end);
    // Template arguments at the end, then scopes and a return type before
    // the name.
    if (!name.empty() && name.back() == '>') {
        int depth = 0;
        // Walks back to the bracket that matches the last one: "T vantel::parse<T>" starts at
        // depth 1, returns to 0 at "<" and leaves "T vantel::parse".
        for (std::size_t i = name.size(); i-- > 0;) {
            depth += name[i] == '>' ? 1 : name[i] == '<' ? -1 : 0;
            if (depth == 0) {
                name = name.substr(0, i);
                break;
            }
        }
    }
    const std::size_t scope = name.rfind("::");
    if (scope != std::string_view::npos) {
        name = name.substr(scope + 2);
    }
    // Still needed after the scope cut: "std::string f" has become "string f" by now, and this
    // leaves "f".
    const std::size_t space = name.rfind(' ');
    if (space != std::string_view::npos) {
        name = name.substr(space + 1);
    }
    return std::string(name);
}

std::string repository_path(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return std::string(path);
    }
    // A build without the prefix maps: keep what follows the checkout.
    const std::size_t src = path.rfind("/src/");
    // The leading slash guarantees that the search for the last one succeeds. The + 1 drops the
    // slash before "src".
    return std::string(src == std::string_view::npos ? path.substr(path.rfind('/') + 1) : path.substr(src + 1));
}

namespace {

bool quiet(const ParsedArgs& args) {
    return args.has("quiet") && args.get_bool("quiet");
}

// Called from catch clauses: whatever exit_process throws there leaves run_command, since sibling
// clauses do not catch it.
[[noreturn]] void finish(const TerminationOutput& output, const ParsedArgs& args) {
    output.print(args);
    std::cout.flush();
    exit_process(1);
}

// The report that follows "Unexpected Error: ": kind, message and, where the
// error kind records it, the place it was raised.
void print_diagnostic_report(const std::exception& error) {
    // Flushed first, so that output already written comes before the report when both streams
    // share a terminal.
    std::cout.flush();
    std::cerr << "Diagnostic report:\n";
    // Applied to a reference to a polymorphic type, typeid gives the type actually thrown, not
    // std::exception.
    std::cerr << "  kind: " << plain_name(type_name(typeid(error))) << "\n";
    std::cerr << "  message: " << error.what() << "\n";
    if (const auto* general = dynamic_cast<const GeneralError*>(&error)) {
        std::cerr << "  raised at: " << repository_path(general->where.file_name()) << ":" << general->where.line()
                  << " in " << plain_name(general->where.function_name()) << "\n";
    } else {
        std::cerr << "  raised at: not recorded by this error kind\n";
    }
    std::cerr.flush();
}

}  // namespace

void run_command(const CommandMap& command_map, const ParsedArgs& args) {
    TerminationOutput output;
    try {
        // Holds the first command word only. For "alpha one" that is "alpha", whose entry is a
        // dispatcher that goes on to "alpha-one".
        const std::string& command = args.get_string("global_command");
        auto it = command_map.entries.find(command);
        if (it == command_map.entries.end()) {
            throw GeneralError("Command " + command + " has no handler");
        }
        it->second(command_map, args);
    } catch (const ProcessExit&) {
        // Must stay ahead of the wider clauses, or a command's own exit status would be reported
        // as an unexpected error and become 1.
        throw;
    } catch (const ConnectionError& error) {
        // AnswerLostError derives from ConnectionError, so it is reported here under the same
        // prefix.
        output.add_line(std::string("Connection Error: ") + error.what());
        if (quiet(args)) {
            output.add_hint_line("Remove '--quiet' to see more information");
        }
        finish(output, args);
    } catch (const QueryError& error) {
        output.add_line(std::string("Query Error: ") + error.what());
        if (quiet(args)) {
            output.add_hint_line("Use '--verbose' to see more information");
        }
        finish(output, args);
    } catch (const GroupSelectionError& error) {
        output.add_line(std::string("Group Selection Error: ") + error.what());
        finish(output, args);
    } catch (const std::exception& error) {
        output.add_line(std::string("Unexpected Error: ") + error.what());
        if (const auto* general = dynamic_cast<const GeneralError*>(&error); general && !general->hint.empty()) {
            output.add_hint_line("HINT: " + general->hint);
        }
        // Printed before the report, so the error line and its hint are what the operator reads
        // first.
        output.print(args);
        print_diagnostic_report(error);
        exit_process(1);
    } catch (...) {
        // What lands here does not derive from std::exception, so there is no message to show.
        output.add_line("Unexpected Error: unknown failure");
        output.print(args);
        std::cerr << "Diagnostic report:\n  kind: not a standard exception\n";
        std::cerr.flush();
        exit_process(1);
    }
}

}  // namespace vantel
