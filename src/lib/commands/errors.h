#pragma once

// Error kinds that the dispatcher reports under their own prefixes. Every
// other exception is a general error, reported as unexpected.

#include <source_location>
#include <stdexcept>
#include <string>

#include "lib/arg_parser/process_exit.h"

namespace vantel {

// No host answered after the retries.
struct ConnectionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A request that must not be sent twice went out and its answer was lost:
// whether it took effect is unknown, and the message says how to find out.
struct AnswerLostError : ConnectionError {
    using ConnectionError::ConnectionError;
};

// The controller answered a request with a failure status.
struct QueryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A requested group cannot be selected.
struct GroupSelectionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A general error that remembers where it was raised, for the diagnostic
// report after "Unexpected Error: ". A hint, when set, tells the operator
// what to do instead; it follows the error as a "HINT: " line.
struct GeneralError : std::runtime_error {
    explicit GeneralError(const std::string& message,
                          std::source_location where = std::source_location::current())
        : std::runtime_error(message), where(where) {}

    std::source_location where;
    std::string hint = {};
};

}  // namespace vantel
