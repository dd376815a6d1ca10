/*
 * Turns the command's words into CaptureOptions and finds the access token. The words are first
 * stored through setters that all write into one options object; ranges are checked next, and
 * endpoints are resolved last, because their default port and protocol can be given anywhere on
 * the command line. Bad input is reported by throwing std::invalid_argument. The token is a
 * separate step, since it reads files and the environment, which parsing does not.
 */
#include "sim/capture_options.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include "sim/option_words.h"

namespace sim {

namespace {

// Accepts the text only when all of it is one decimal int: "80x", " 80", "" and a value too large
// for int are refused with the same message. A minus sign is accepted, so "-5" comes back as -5
// and the callers check the range.
int parse_int(const std::string& flag, const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        throw std::invalid_argument(flag + ": not a number: '" + text + "'");
    return value;
}

// "[PROTOCOL://]HOST[:PORT]", with the defaults as they stand.
CaptureEndpoint parse_endpoint(const std::string& text, const std::string& default_protocol, int default_port) {
    CaptureEndpoint out;
    std::string rest = text;
    if (auto scheme = text.rfind("://"); scheme != std::string::npos) {
        out.protocol = text.substr(0, scheme);
        rest = text.substr(scheme + 3);
    } else {
        out.protocol = default_protocol.empty() ? "http" : default_protocol;
    }
    if (out.protocol != "http" && out.protocol != "https")
        throw std::invalid_argument("--endpoint: protocol must be http or https: '" + text + "'");
    // The first colon ends the host. "a:80:90" leaves "80:90" as the port and "a:" leaves nothing;
    // parse_int refuses both.
    if (auto colon = rest.find(':'); colon != std::string::npos) {
        out.host = rest.substr(0, colon);
        out.port = parse_int("--endpoint", rest.substr(colon + 1));
    } else {
        out.host = rest;
        out.port = default_port;
    }
    if (out.host.empty()) throw std::invalid_argument("--endpoint: no host in '" + text + "'");
    // parse_int lets zero and negative numbers through, so the port's range is enforced here.
    if (out.port <= 0 || out.port > 65535) throw std::invalid_argument("--endpoint: port out of range in '" + text + "'");
    return out;
}

std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n\f\v");
    // Text of blanks alone becomes empty. Past this line a non-blank character exists, so the
    // search from the end finds one too.
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t\r\n\f\v") - begin + 1);
}

// Absent means that the file could not be opened or read. An empty file gives an empty line
// instead, because getline then sets failbit but not badbit. Binary mode leaves a "\r" before the
// newline in place, and the caller strips it.
std::optional<std::string> first_line(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string line;
    std::getline(in, line);
    if (in.bad()) return std::nullopt;
    return line;
}

}  // namespace

std::string capture_usage_text() {
    return R"(Usage: vantel-sim capture -e HOST[:PORT] --output FILE [OPTIONS]
Reads a live cluster and writes a scenario file that vantel-sim --scenario
serves: the base configuration with drives, every storage pool, the
settings, and what each node reports of itself (start time, PDisk and VDisk
states, tablets). Every request it sends only reads: controller requests
carry Rollback. Each node of the copy answers on a loopback address of its
own; the scenario keeps the node's original host name beside it.

Output:
  --output FILE          scenario file to write (required)
  --force                replace FILE when it exists
  --with-vdisk-pages     also read every VDisk's statistics pages, so that the
                         copy reports the same storage efficiency and usage
  -q, --quiet            no summary line at the end

Server access options:
  -e, --endpoint [PROTOCOL://]HOST[:PORT]
                         Default protocol is http, default port is 8765
                         (repeatable; at least one)
  --grpc-port PORT       GRPC port to use for procedure invocation (default 2135)
  --mon-port PORT        HTTP monitoring port for viewer JSON access (default 8765)
  --mon-protocol PROTOCOL
                         HTTP monitoring protocol for viewer JSON access
                         (http or https)
  --token-file PATH      Path to token file
  --ca-file PATH         Path to a file containing the PEM encoding of the
                         server root certificates for tls connections.
  --http                 Use HTTP to connect to blob storage controller instead
                         of GRPC
  --http-timeout SECONDS
                         Timeout for blocking socket I/O operations during
                         HTTP(s) queries (default 5)
  --insecure             Allow insecure HTTPS fetching

The token comes from --token-file, else PELK_TOKEN, else ~/.pelk/token; it
is never written to the scenario. Progress goes to standard error when that
is a terminal.
)";
}

CaptureOptions parse_capture_options(const std::vector<std::string>& args) {
    CaptureOptions opts;
    // Kept apart from the options so that "not given" can be told from a given protocol when the
    // endpoints are resolved.
    std::optional<std::string> mon_protocol;
    // The setters hold references to the locals above, so these maps must not outlive this call.
    const std::map<std::string, OptionValueSetter> with_value = {
        {"--endpoint", [&](const std::string& v) { opts.endpoint_texts.push_back(v); }},
        {"--grpc-port", [&](const std::string& v) { opts.grpc_port = parse_int("--grpc-port", v); }},
        {"--mon-port", [&](const std::string& v) { opts.mon_port = parse_int("--mon-port", v); }},
        {"--mon-protocol", [&](const std::string& v) {
             // Checked while the words are applied, so this error comes before that of a missing
             // endpoint or output.
             if (v != "http" && v != "https") throw std::invalid_argument("--mon-protocol must be http or https");
             mon_protocol = v;
         }},
        {"--token-file", [&](const std::string& v) { opts.token_file = v; }},
        {"--ca-file", [&](const std::string& v) { opts.ca_file = v; }},
        {"--http-timeout", [&](const std::string& v) { opts.http_timeout_s = parse_int("--http-timeout", v); }},
        {"--output", [&](const std::string& v) { opts.output = v; }},
    };
    const std::map<std::string, OptionFlagSetter> flags = {
        {"--http", [&] { opts.http = true; }},
        {"--insecure", [&] { opts.insecure = true; }},
        {"--force", [&] { opts.force = true; }},
        {"--with-vdisk-pages", [&] { opts.with_vdisk_pages = true; }},
        {"--quiet", [&] { opts.quiet = true; }},
    };
    const std::map<std::string, std::string> short_names = {{"-e", "--endpoint"}, {"-q", "--quiet"}};

    std::vector<std::string> words = args;
    // Only a whole word is replaced: "-e" becomes "--endpoint", while "-ehost" stays as it is.
    for (auto& word : words)
        if (auto it = short_names.find(word); it != short_names.end()) word = it->second;
    apply_option_words(words, flags, with_value);

    if (opts.endpoint_texts.empty()) throw std::invalid_argument("capture needs at least one --endpoint");
    if (opts.output.empty()) throw std::invalid_argument("capture needs --output FILE");
    // Must precede the endpoint loop, which hands mon_port to parse_endpoint as the default port.
    for (int port : {opts.grpc_port, opts.mon_port})
        if (port <= 0 || port > 65535) throw std::invalid_argument("port out of range");
    if (opts.http_timeout_s <= 0) throw std::invalid_argument("--http-timeout must be positive");

    // As vantel does: each endpoint is read with the defaults of that moment,
    // and the first one's protocol becomes the default when none was given.
    std::string protocol = mon_protocol.value_or("");
    for (const auto& text : opts.endpoint_texts) {
        opts.endpoints.push_back(parse_endpoint(text, protocol, opts.mon_port));
        // Runs for the first endpoint at most: a parsed endpoint has a protocol, so the default is
        // not empty afterwards.
        if (protocol.empty()) protocol = opts.endpoints.back().protocol;
    }
    opts.mon_protocol = protocol.empty() ? "http" : protocol;
    return opts;
}

// The first source that is present decides, whatever it holds: a PELK_TOKEN set to nothing gives
// an empty token, and the home file is not looked at.
std::optional<AccessToken> resolve_access_token(const std::optional<std::string>& token_file) {
    std::optional<std::string> text;
    if (token_file) {
        text = first_line(*token_file);
        // A file named by the user has to be readable. The home file below is optional, and
        // failing to read it just means that there is no token.
        if (!text) throw std::invalid_argument("cannot read --token-file " + *token_file);
        while (!text->empty() && (text->back() == '\r' || text->back() == '\n')) text->pop_back();
    } else if (const char* env = std::getenv("PELK_TOKEN")) {
        text = trim(env);
    } else if (const char* home = std::getenv("HOME")) {
        text = first_line(std::string(home) + "/.pelk/token");
        if (text) {
            while (!text->empty() && (text->back() == '\r' || text->back() == '\n')) text->pop_back();
            while (!text->empty() && (text->front() == '\r' || text->front() == '\n')) text->erase(text->begin());
        }
    }
    if (!text) return std::nullopt;
    AccessToken out;
    out.token = *text;
    // Splits only when there is exactly one space. "Bearer abc" gives type "Bearer" and token
    // "abc"; in "a  b" or "Bearer abc " a second space is found, so the whole text is the token
    // and the type stays "OAuth".
    if (auto space = text->find(' '); space != std::string::npos && text->find(' ', space + 1) == std::string::npos) {
        out.type = text->substr(0, space);
        out.token = text->substr(space + 1);
    }
    return out;
}

}  // namespace sim
