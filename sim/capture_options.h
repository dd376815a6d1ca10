// Command line of "vantel-sim capture": the cluster access options as vantel
// takes them, and where the scenario goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

// One --endpoint, "[PROTOCOL://]HOST[:PORT]" resolved against the defaults.
struct CaptureEndpoint {
    std::string protocol;  // "http" or "https"
    std::string host;
    int port = 0;
};

struct CaptureOptions {
    std::vector<std::string> endpoint_texts;
    std::vector<CaptureEndpoint> endpoints;  // filled by parse_capture_options
    int grpc_port = 2135;
    int mon_port = 8765;
    std::string mon_protocol;                // "http" or "https" once parsed
    bool http = false;                       // controller over HTTP instead of gRPC
    std::string ca_file;
    bool insecure = false;
    int http_timeout_s = 5;
    std::optional<std::string> token_file;
    std::string output;
    bool force = false;
    bool with_vdisk_pages = false;
    bool quiet = false;
};

// Parses the words after "capture"; throws std::invalid_argument naming the
// offending argument. Does not read the token.
CaptureOptions parse_capture_options(const std::vector<std::string>& args);

// Text for "vantel-sim capture --help".
std::string capture_usage_text();

// The access token and its type, as vantel finds it: the first line of
// --token-file, else PELK_TOKEN (trimmed), else the first line of
// ~/.pelk/token; a token of exactly two words separated by one space is
// "<type> <token>", any other is an "OAuth" token. Absent when no source
// has one. Throws std::invalid_argument when --token-file cannot be read.
struct AccessToken {
    std::string type = "OAuth";
    std::string token;
};
std::optional<AccessToken> resolve_access_token(const std::optional<std::string>& token_file);

}  // namespace sim
