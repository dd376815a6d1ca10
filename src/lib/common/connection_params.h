#pragma once

// The process-wide connection settings, filled once from the command line.

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "lib/arg_parser/parsed_args.h"
#include "lib/transport/url.h"

namespace vantel {

struct EndpointInfo {
    std::string protocol;  // scheme of HTTP(S) fetches from this endpoint
    std::string host;
    int port = 0;          // monitoring port

    bool operator==(const EndpointInfo&) const = default;
};

struct ConnectionParams {
    // Pool of hosts (without ports) from which requests pick at random.
    std::set<std::string> hosts;
    // Each endpoint under its host and under "host:port".
    std::map<std::string, EndpointInfo> endpoints;
    int grpc_port = 2135;
    int mon_port = 8765;
    // Default scheme of endpoints; "grpcs" also selects TLS for gRPC.
    std::optional<std::string> mon_protocol;
    std::string token_type = "OAuth";
    std::optional<std::string> token;
    int domain = 1;
    bool verbose = false;
    bool quiet = false;
    int http_timeout = 5;  // seconds per blocking socket operation
    std::optional<std::string> cafile;
    // Contents of cafile, read on first use (see get_cafile_data).
    std::optional<std::string> cadata;
    bool insecure = false;
    bool http = false;  // reach the storage controller over HTTP instead of gRPC

    // "[PROTOCOL://]HOST[:PORT]" with the current defaults filled in.
    std::tuple<std::string, std::string, int> get_protocol_host_port(const std::string& endpoint) const;
    EndpointInfo make_endpoint_info(const std::string& endpoint) const;

    // CA bytes of cafile, read once; absent without cafile. Safe to call
    // from several threads. Throws when the file cannot be read.
    std::optional<std::string> get_cafile_data();

    // The endpoint registered under host (a host name or host:port), or
    // host parsed as an endpoint text.
    EndpointInfo endpoint_of(const std::string& host) const;

    // "scheme://addr:port/path?query" for a registered endpoint (host or
    // host:port) or for any endpoint text.
    std::string make_url(const std::string& host, const std::string& path, const UrlParams& params = {}) const;

    // Token from the open --token-file, PELK_TOKEN or ~/.pelk/token, split
    // into type and token when it has exactly one space.
    void parse_token(std::FILE* token_file);

    // with_localhost is accepted for compatibility and has no effect.
    void apply_args(const ParsedArgs& args, bool with_localhost = false);
};

// The single settings object of the process.
ConnectionParams& connection_params();

// Fills connection_params(); invalid settings print an "ERROR: " line and
// end the process with status 1.
void apply_args(const ParsedArgs& args);

std::string make_url(const std::string& host, const std::string& path, const UrlParams& params = {});

}  // namespace vantel
