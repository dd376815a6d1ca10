/*
 * Holds the connection settings of the run and turns hosts into URLs. apply_args fills the shared
 * ConnectionParams from the parsed arguments: ports and protocol, then endpoints, then the token
 * and the remaining options. Afterwards make_url looks a host up among the stored endpoints, or
 * parses it as an endpoint itself, and joins protocol, address, path and parameters. The CA file
 * is read only when first asked for and then kept in cadata.
 */
#include "lib/common/connection_params.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>

#include "lib/arg_parser/process_exit.h"
#include "lib/commands/errors.h"
#include "lib/common/netloc.h"

namespace vantel {

namespace {

// Guards the filling of cadata in get_cafile_data.
std::mutex cadata_mutex;

constexpr int kMaxPort = 65535;

// The parser reads 64-bit whole numbers; a port or timeout outside its own
// field is refused rather than wrapped onto another value.
int in_range(std::int64_t value, int max, const std::string& option) {
    // Compared while still 64 bits wide: 4294967376 cast to int first would typically become port
    // 80.
    if (value < 0 || value > max) {
        throw GeneralError("Invalid " + option + " value " + std::to_string(value));
    }
    return static_cast<int>(value);
}

bool is_decimal(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// First line of a text, ending at "\n", "\r\n" or "\r" (universal newlines).
std::string first_line(const std::string& text) {
    // Stopping at either character handles all three endings; "abc\r\ndef" gives "abc".
    const auto end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

std::string strip_whitespace(const std::string& text) {
    static constexpr const char* kBlanks = " \t\n\v\f\r\x1c\x1d\x1e\x1f";
    const auto begin = text.find_first_not_of(kBlanks);
    // Text made only of blanks has no first character to keep, and npos must not reach substr.
    if (begin == std::string::npos) {
        return "";
    }
    const auto end = text.find_last_not_of(kBlanks);
    return text.substr(begin, end - begin + 1);
}

std::string read_all(std::FILE* file) {
    std::string data;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0) {
        data.append(buf, n);
    }
    return data;
}

std::optional<std::string> home_directory() {
    // An empty HOME counts as unset, and the password database is asked instead.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home);
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return std::string(entry->pw_dir);
    }
    return std::nullopt;
}

// A missing home directory or an unreadable file gives no token rather than an error.
std::optional<std::string> read_home_token() {
    const auto home = home_directory();
    if (!home) {
        return std::nullopt;
    }
    std::ifstream file(*home + "/.pelk/token", std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        return std::nullopt;
    }
    return first_line(data);
}

}  // namespace

std::tuple<std::string, std::string, int> ConnectionParams::get_protocol_host_port(const std::string& endpoint) const {
    std::string protocol;
    std::string rest;
    if (const auto sep = endpoint.rfind("://"); sep != std::string::npos) {
        protocol = endpoint.substr(0, sep);
        rest = endpoint.substr(sep + 3);
    } else {
        protocol = mon_protocol.value_or("http");
        rest = endpoint;
    }
    const auto colon = rest.find(':');
    if (colon == std::string::npos) {
        return {protocol, rest, mon_port};
    }
    const std::string port = rest.substr(colon + 1);
    // Bound the length so that the conversion cannot overflow.
    if (!is_decimal(port) || port.size() > 9 || std::stoi(port) > kMaxPort) {
        throw GeneralError("Invalid port '" + port + "' in endpoint " + endpoint);
    }
    return {protocol, rest.substr(0, colon), std::stoi(port)};
}

EndpointInfo ConnectionParams::make_endpoint_info(const std::string& endpoint) const {
    auto [protocol, host, port] = get_protocol_host_port(endpoint);
    return EndpointInfo{std::move(protocol), std::move(host), port};
}

std::optional<std::string> ConnectionParams::get_cafile_data() {
    if (!cafile) {
        return std::nullopt;
    }
    // Held across both the check and the read, so that threads asking at the same time load the
    // file once.
    const std::lock_guard lock(cadata_mutex);
    if (!cadata) {
        std::ifstream file(*cafile, std::ios::binary);
        if (!file) {
            throw std::runtime_error("cannot read CA file " + *cafile);
        }
        std::ostringstream data;
        data << file.rdbuf();
        if (file.bad()) {
            throw std::runtime_error("cannot read CA file " + *cafile);
        }
        // Stored only after a complete read; a failure above leaves cadata empty and the next call
        // tries again.
        cadata = data.str();
    }
    return cadata;
}

EndpointInfo ConnectionParams::endpoint_of(const std::string& host) const {
    // Endpoints are stored under both "host" and "host:port", so either form finds the entry given
    // on the command line.
    const auto it = endpoints.find(host);
    return it != endpoints.end() ? it->second : make_endpoint_info(host);
}

std::string ConnectionParams::make_url(const std::string& host, const std::string& path, const UrlParams& params) const {
    const EndpointInfo endpoint = endpoint_of(host);
    // The slash is added here, so a path that starts with one would yield two.
    std::string url = endpoint.protocol + "://" + get_netloc(endpoint.host, endpoint.port) + "/" + path;
    if (!params.empty()) {
        url += "?" + form_urlencode(params);
    }
    return url;
}

// The first source present wins: the given file, then PELK_TOKEN, then the token file in the home
// directory. A variable that is set but empty still counts as present.
void ConnectionParams::parse_token(std::FILE* token_file) {
    std::optional<std::string> text;
    if (token_file != nullptr) {
        const std::string data = read_all(token_file);
        // The cast matters where char is signed: bytes from 0x80 up would be negative and never
        // match.
        if (std::any_of(data.begin(), data.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
            throw GeneralError("Token file is not ASCII text");
        }
        text = first_line(data);
    } else if (const char* env = std::getenv("PELK_TOKEN"); env != nullptr) {
        text = strip_whitespace(env);
    } else {
        text = read_home_token();
    }

    token_type = "OAuth";
    token = text;
    // Exactly one space separates a type from the token: "Bearer abc" gives "Bearer" and "abc",
    // while "abc" or "a b c" stays whole with type "OAuth".
    if (text && std::count(text->begin(), text->end(), ' ') == 1) {
        const auto space = text->find(' ');
        token_type = text->substr(0, space);
        token = text->substr(space + 1);
    }
}

void ConnectionParams::apply_args(const ParsedArgs& args, bool /*with_localhost*/) {
    // Ports and protocol come before the endpoints, because an endpoint that lacks them takes
    // these values.
    grpc_port = in_range(args.get_int("grpc_port"), kMaxPort, "--grpc-port");
    mon_port = in_range(args.get_int("mon_port"), kMaxPort, "--mon-port");
    mon_protocol = args.get_optional_string("mon_protocol");

    for (const std::string& text : args.get_string_list("endpoint")) {
        EndpointInfo endpoint = make_endpoint_info(text);
        if (!mon_protocol) {
            // The first endpoint's scheme becomes the default for the rest.
            mon_protocol = endpoint.protocol;
        }
        hosts.insert(endpoint.host);
        // If a host is given with two ports, each "host:port" key keeps its own entry and the bare
        // host refers to the later one. The move comes last because the lines before it still read
        // the endpoint.
        endpoints[endpoint.host + ":" + std::to_string(endpoint.port)] = endpoint;
        endpoints[endpoint.host] = std::move(endpoint);
    }
    if (!mon_protocol) {
        mon_protocol = "http";
    }

    // A null pointer tells parse_token to look in the environment and the home directory.
    std::FILE* token_file = nullptr;
    if (args.has("token_file")) {
        token_file = args.get_file("token_file").get();
    }
    parse_token(token_file);

    domain = 1;
    verbose = args.get_optional_bool("verbose").value_or(false);
    quiet = args.get_optional_bool("quiet").value_or(false);
    http_timeout =
        in_range(args.get_optional_int("http_timeout").value_or(5), std::numeric_limits<int>::max(), "--http-timeout");
    cafile = args.get_optional_string("cafile");
    // Drops contents cached for an earlier path, so the next get_cafile_data call reads the file
    // named now.
    cadata.reset();
    insecure = args.get_optional_bool("insecure").value_or(false);
    http = args.get_optional_bool("http").value_or(false);
}

ConnectionParams& connection_params() {
    // Created on the first call and shared by the free functions below, so apply_args has to run
    // before make_url for the arguments to take effect.
    static ConnectionParams params;
    return params;
}

void apply_args(const ParsedArgs& args) {
    try {
        connection_params().apply_args(args);
    } catch (const std::exception& error) {
        // Bad settings end the run before any command starts.
        std::cerr << "ERROR: " << error.what() << std::endl;
        exit_process(1);
    }
}

std::string make_url(const std::string& host, const std::string& path, const UrlParams& params) {
    return connection_params().make_url(host, path, params);
}

}  // namespace vantel
