/*
 * Declares the options with which commands reach a server, and the dry-run switch with its reader.
 * The parsed values are later copied into ConnectionParams by apply_args, so the destination names
 * and defaults here have to agree with what is read there.
 */
#include "lib/common/host_access_options.h"

namespace vantel {

void add_host_access_options(ArgumentParser& parser, bool with_endpoint) {
    parser.add_argument({"--verbose", "-v"}, {.action = Action::StoreTrue, .help = "Be verbose during operation"});
    parser.add_argument({"--quiet", "-q"}, {.action = Action::StoreTrue, .help = "Don't show non-vital messages"});
    OptionGroup& group = parser.add_argument_group("Server access options");
    if (with_endpoint) {
        // Repeated uses are collected in order, which matters because the first endpoint decides
        // the default protocol.
        group.add_argument({"--endpoint", "-e"}, {.type = Conversion::Text,
                                                  .action = Action::Append,
                                                  .metavar = "[PROTOCOL://]HOST[:PORT]",
                                                  .required = true,
                                                  .help = ENDPOINT_HELP});
    }
    // The default repeats the initial value of ConnectionParams::grpc_port, so change both
    // together. No range is declared here; apply_args refuses a port such as 65536.
    group.add_argument({"--grpc-port"}, {.type = Conversion::Integer,
                                         .default_ = 2135,
                                         .metavar = "PORT",
                                         .help = "GRPC port to use for procedure invocation"});
    group.add_argument({"--mon-port"}, {.type = Conversion::Integer,
                                        .default_ = 8765,
                                        .metavar = "PORT",
                                        .help = "HTTP monitoring port for viewer JSON access"});
    // Has no default on purpose of the lookup order: when it is absent, the first endpoint's
    // scheme becomes the default.
    group.add_argument({"--mon-protocol"}, {.type = Conversion::Text,
                                            .metavar = "PROTOCOL",
                                            .help = "HTTP monitoring protocol for viewer JSON access",
                                            .choices = {"http", "https"}});
    // The result is an open file rather than a path; parse_token reads the token from it.
    group.add_argument({"--token-file"},
                       {.type = Conversion::ReadTextFile, .metavar = "PATH", .help = "Path to token file"});
    // The explicit destination is needed because a name taken from the option would be "ca_file",
    // in the way --dry-run becomes "dry_run".
    group.add_argument({"--ca-file"}, {.type = Conversion::Text,
                                       .metavar = "PATH",
                                       .help = "Path to a file containing the PEM encoding of the server root "
                                               "certificates for tls connections.",
                                       .dest = "cafile"});
    group.add_argument({"--http"}, {.action = Action::StoreTrue,
                                    .help = "Use HTTP to connect to blob storage controller instead of GRPC"});
    group.add_argument({"--http-timeout"}, {.type = Conversion::Integer,
                                            .default_ = 5,
                                            .help = "Timeout for blocking socket I/O operations during HTTP(s) "
                                                    "queries"});
    group.add_argument({"--insecure"}, {.action = Action::StoreTrue, .help = "Allow insecure HTTPS fetching"});
}

void add_dry_run_option(ArgumentParser& parser) {
    parser.add_argument({"--dry-run", "-n"},
                        {.action = Action::StoreTrue, .help = "Run command without side effects"});
}

// An absent value counts as false, so commands make real changes unless the flag was stored.
bool is_dry_run(const ParsedArgs& args) {
    return args.get_optional_bool("dry_run").value_or(false);
}

}  // namespace vantel
