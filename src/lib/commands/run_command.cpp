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
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

bool quiet(const ParsedArgs& args) {
    return args.has("quiet") && args.get_bool("quiet");
}

[[noreturn]] void finish(const TerminationOutput& output, const ParsedArgs& args) {
    output.print(args);
    std::cout.flush();
    exit_process(1);
}

// The report that follows "Unexpected Error: ": kind, message and, where the
// error kind records it, the place it was raised.
void print_diagnostic_report(const std::exception& error) {
    std::cout.flush();
    std::cerr << "Diagnostic report:\n";
    std::cerr << "  kind: " << type_name(typeid(error)) << "\n";
    std::cerr << "  message: " << error.what() << "\n";
    if (const auto* general = dynamic_cast<const GeneralError*>(&error)) {
        std::cerr << "  raised at: " << general->where.file_name() << ":" << general->where.line() << " in "
                  << general->where.function_name() << "\n";
    } else {
        std::cerr << "  raised at: not recorded by this error kind\n";
    }
    std::cerr.flush();
}

}  // namespace

void run_command(const CommandMap& command_map, const ParsedArgs& args) {
    TerminationOutput output;
    try {
        const std::string& command = args.get_string("global_command");
        auto it = command_map.entries.find(command);
        if (it == command_map.entries.end()) {
            throw GeneralError("Command " + command + " has no handler");
        }
        it->second(command_map, args);
    } catch (const ProcessExit&) {
        throw;
    } catch (const ConnectionError& error) {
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
        output.print(args);
        print_diagnostic_report(error);
        exit_process(1);
    } catch (...) {
        output.add_line("Unexpected Error: unknown failure");
        output.print(args);
        std::cerr << "Diagnostic report:\n  kind: not a standard exception\n";
        std::cerr.flush();
        exit_process(1);
    }
}

}  // namespace vantel
