/*
 * Takes the token after the first space of an Authorization header, whatever the type word, and
 * compares it as an exact string with the required one.
 */
#include "sim/auth.h"

namespace sim {

std::string token_status(const std::optional<std::string>& required, const std::optional<std::string>& presented) {
    if (!presented) return "missing";
    if (required && *presented != *required) return "wrong";
    return "ok";
}

std::optional<std::string> token_of_authorization(const std::optional<std::string>& header) {
    if (!header) return std::nullopt;
    auto space = header->find(' ');
    if (space == std::string::npos) return *header;
    return header->substr(space + 1);
}

}  // namespace sim
