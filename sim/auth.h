// Access token checks shared by both servers.
#pragma once

#include <optional>
#include <string>

namespace sim {

// "ok", "missing" or "wrong". Without a required token any presented token
// is "ok" and none is "missing"; only a required token refuses requests.
std::string token_status(const std::optional<std::string>& required, const std::optional<std::string>& presented);

// The token of an HTTP Authorization header "<type> <token>"; a header
// without a space is taken as the token alone.
std::optional<std::string> token_of_authorization(const std::optional<std::string>& header);

}  // namespace sim
