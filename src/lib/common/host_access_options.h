#pragma once

#include "lib/arg_parser/arg_parser.h"

namespace vantel {

// Help text of --endpoint.
inline constexpr const char* ENDPOINT_HELP = "Default protocol is http, default port is 8765";

// Adds --verbose, --quiet and the group "Server access options" (with
// --endpoint only when with_endpoint is true).
void add_host_access_options(ArgumentParser& parser, bool with_endpoint = true);

// Adds the global --dry-run/-n flag.
void add_dry_run_option(ArgumentParser& parser);

// Whether the run is a dry run: it changes nothing anywhere.
bool is_dry_run(const ParsedArgs& args);

}  // namespace vantel
