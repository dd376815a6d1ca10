/*
 * Turns the command line into an Options value. parse_options fills two tables with setters that
 * write straight into the result, lets apply_option_words run them in word order, and afterwards
 * checks what a single setter cannot: options that need each other, and permitted ranges. The
 * parsing helpers throw std::invalid_argument with the option's name and the offending text. The
 * usage text is separate from the tables, so a new option has to be added to both.
 */
#include "sim/options.h"

#include <charconv>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "sim/option_words.h"

namespace sim {

namespace {

// std::from_chars ignores the locale and takes no leading blank or '+'. An unsigned T refuses a
// minus as well; a signed one accepts it, so a port of -1 passes here and is stopped by the range
// check in parse_options.
template <typename T>
T parse_number(const std::string& flag, const std::string& text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both conditions are needed. Empty text, or 4294967296 for a uint32_t, sets ec; "12x" parses
    // as 12 without an error and is caught only because the end is not reached.
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(flag + ": not a number: '" + text + "'");
    return value;
}

// std::stod stops quietly at the first character it cannot use, so the number of characters used
// is compared with the length: "0.3x" uses 3 of 4 and is refused.
double parse_double(const std::string& flag, const std::string& text) {
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        // Makes failed text look as if nothing had been used, so it is refused by the check below
        // with the same message as a partly read number.
        used = 0;
    }
    // Empty text needs its own test, because 0 characters used equals its length of 0.
    if (used != text.size() || text.empty())
        throw std::invalid_argument(flag + ": not a number: '" + text + "'");
    return value;
}

// Keeps empty items: "a::b" gives "a", "" and "b". Empty text gives no items at all, which is how
// an empty --pdisk-types comes to be refused in parse_options.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, sep)) out.push_back(item);
    // std::getline reports no item after a final separator, so it is added here: "a:" gives "a"
    // and "".
    if (!text.empty() && text.back() == sep) out.emplace_back();
    return out;
}

// "m3:mirror-3:4:ROT" gives pool m3 with 4 groups on ROT PDisks. Name and species must not be
// empty, and the group count must be a number.
PoolSpec parse_pool(const std::string& text) {
    auto parts = split(text, ':');
    if (parts.size() < 3 || parts.size() > 5 || parts[0].empty() || parts[1].empty())
        throw std::invalid_argument("--pool expects NAME:SPECIES:GROUPS[:TYPE[:BOX]], got '" + text + "'");
    PoolSpec pool;
    pool.name = parts[0];
    pool.erasure_species = parts[1];
    pool.num_groups = parse_number<uint32_t>("--pool", parts[2]);
    // Parts that are left out keep the defaults of PoolSpec. A box that is present has to be a
    // number, so a bare colon after TYPE is an error.
    if (parts.size() > 3) pool.pdisk_type = parts[3];
    if (parts.size() > 4) pool.box_id = parse_number<uint64_t>("--pool", parts[4]);
    return pool;
}

}  // namespace

// A raw string, printed with its line breaks and columns as they stand. The defaults named in it
// are plain text and do not follow a change to the Options or generator fields.
std::string usage_text() {
    return R"(Usage: vantel-sim [OPTIONS]
       vantel-sim capture -e HOST[:PORT] --output FILE [OPTIONS]
Simulated storage cluster: the controller's gRPC service and every node's
monitoring pages, each node on its own loopback address.

Commands:
  capture                read a live cluster, without changing anything, into a
                         scenario file that --scenario serves as a copy of it
                         (see vantel-sim capture --help)

Servers:
  --grpc-port N          gRPC port on every address (default 2135; 0 = free port)
  --mon-port N           monitoring port on every address (default 8765; 0 = free port)
  --tls-cert FILE        serve HTTPS and gRPC over TLS with this certificate (PEM)
  --tls-key FILE         private key of --tls-cert (PEM)
  --token TEXT           require this access token
  --latency-ms N         delay every answer by N milliseconds
  --fault HOST=KIND      refuse, hang, http-500, garbage or grpc-error (repeatable)
  --request-log FILE     one JSON line per request
  --replication-ms N     time a new, moved or wiped VDisk takes to become ready (default 0)
  --refuse-commits       the controller evaluates requests but refuses to apply any
                         (rolled-back requests answer as usual)
  --virtual-group-step-ms N
                         time between the steps of a virtual group's creation or
                         decommit (default 1000)

State:
  --scenario FILE        load the cluster from a scenario file (JSON)
  --dump-scenario FILE   write the cluster state at start and again at exit
  --dump-only            write --dump-scenario and exit without serving
  --verbose              print every node's address at start, and the host name
                         it had in a captured cluster

Generated cluster (without --scenario):
  --nodes N              nodes (default 12)
  --dcs N                data centres (default 3)
  --racks-per-dc N       racks in each data centre (default 4)
  --pdisks-per-node N    PDisks on each node (default 2)
  --pdisk-types LIST     PDisk types cycled over a node's PDisks (default SSD,ROT)
  --pdisk-size BYTES     size of each PDisk (default 1 TiB)
  --slots-per-pdisk N    ExpectedSlotCount of each PDisk (default 16)
  --boxes N              boxes; nodes are dealt to them in turn (default 1)
  --pool NAME:SPECIES:GROUPS[:TYPE[:BOX]]
                         storage pool (repeatable; replaces the two default pools)
  --no-pools             no storage pools at all
  --static-groups N      static groups (default 2)
  --fill F               share of each VDisk's slot in use, 0..1 (default 0.3)
  --tablets N            data tablets besides the system ones (default 8)
  --donor-mode           enable donor mode in the settings
  --seed N               random seed (default 1)
)";
}

// Throws std::invalid_argument for anything it refuses, so a caller gets either complete options
// that passed the checks or none.
Options parse_options(int argc, const char* const* argv) {
    Options opts;
    // Tells the default pools, which the first --pool replaces, from pools the user has already
    // given, which later ones add to.
    bool pools_given = false;
    auto& gen = opts.generator;

    // The setters hold references to the locals of this call and must not outlive it. Each passes
    // its own option name on, for use in the error message.
    const std::map<std::string, OptionValueSetter> with_value = {
        {"--grpc-port", [&](const std::string& v) { opts.grpc_port = parse_number<int>("--grpc-port", v); }},
        {"--mon-port", [&](const std::string& v) { opts.mon_port = parse_number<int>("--mon-port", v); }},
        {"--tls-cert", [&](const std::string& v) { opts.tls_cert = v; }},
        {"--tls-key", [&](const std::string& v) { opts.tls_key = v; }},
        {"--token", [&](const std::string& v) { opts.token = v; }},
        {"--latency-ms", [&](const std::string& v) { opts.latency_ms = parse_number<int>("--latency-ms", v); }},
        {"--fault", [&](const std::string& v) { opts.faults.push_back(parse_fault(v)); }},
        {"--request-log", [&](const std::string& v) { opts.request_log = v; }},
        {"--replication-ms", [&](const std::string& v) { opts.replication_ms = parse_number<uint64_t>("--replication-ms", v); }},
        {"--virtual-group-step-ms", [&](const std::string& v) { opts.virtual_group_step_ms = parse_number<uint64_t>("--virtual-group-step-ms", v); }},
        {"--scenario", [&](const std::string& v) { opts.scenario = v; }},
        {"--dump-scenario", [&](const std::string& v) { opts.dump_scenario = v; }},
        {"--nodes", [&](const std::string& v) { gen.nodes = parse_number<uint32_t>("--nodes", v); }},
        {"--dcs", [&](const std::string& v) { gen.data_centers = parse_number<uint32_t>("--dcs", v); }},
        {"--racks-per-dc", [&](const std::string& v) { gen.racks_per_dc = parse_number<uint32_t>("--racks-per-dc", v); }},
        {"--pdisks-per-node", [&](const std::string& v) { gen.pdisks_per_node = parse_number<uint32_t>("--pdisks-per-node", v); }},
        {"--pdisk-types", [&](const std::string& v) { gen.pdisk_types = split(v, ','); }},
        {"--pdisk-size", [&](const std::string& v) { gen.pdisk_size = parse_number<uint64_t>("--pdisk-size", v); }},
        {"--slots-per-pdisk", [&](const std::string& v) { gen.slots_per_pdisk = parse_number<uint32_t>("--slots-per-pdisk", v); }},
        {"--boxes", [&](const std::string& v) { gen.boxes = parse_number<uint32_t>("--boxes", v); }},
        {"--pool", [&](const std::string& v) {
             // Two --pool options leave exactly those two pools: the first clears the defaults,
             // the second only appends.
             if (!pools_given) gen.pools.clear();
             pools_given = true;
             gen.pools.push_back(parse_pool(v));
         }},
        {"--static-groups", [&](const std::string& v) { gen.static_groups = parse_number<uint32_t>("--static-groups", v); }},
        {"--fill", [&](const std::string& v) { gen.fill = parse_double("--fill", v); }},
        {"--tablets", [&](const std::string& v) { gen.tablets = parse_number<uint32_t>("--tablets", v); }},
        {"--seed", [&](const std::string& v) { gen.seed = parse_number<uint64_t>("--seed", v); }},
    };
    // --no-pools also marks the pools as given. It drops those named before it, while a --pool
    // after it is still added, so the order of the two matters.
    const std::map<std::string, OptionFlagSetter> flags = {
        {"--dump-only", [&] { opts.dump_only = true; }},
        {"--donor-mode", [&] { gen.donor_mode = true; }},
        {"--refuse-commits", [&] { opts.refuse_commits = true; }},
        {"--verbose", [&] { opts.verbose = true; }},
        {"--no-pools", [&] { gen.pools.clear(); pools_given = true; }},
    };

    // Skips the program name, so argc must be at least 1.
    apply_option_words(std::vector<std::string>(argv + 1, argv + argc), flags, with_value);

    // Checked only after all words are read, so the two options may come in either order. An empty
    // file name counts as not given.
    if (opts.tls_cert.empty() != opts.tls_key.empty())
        throw std::invalid_argument("--tls-cert and --tls-key go together");
    if (opts.dump_only && opts.dump_scenario.empty())
        throw std::invalid_argument("--dump-only needs --dump-scenario");
    // Both ends are allowed: 0 and 1 are valid shares.
    if (gen.fill < 0 || gen.fill > 1) throw std::invalid_argument("--fill must be within 0..1");
    // parse_number accepts 0, so these are refused here. Counts that are not in this list, such as
    // --static-groups and --tablets, may be zero.
    if (gen.nodes == 0 || gen.data_centers == 0 || gen.racks_per_dc == 0 || gen.boxes == 0 ||
        gen.pdisk_types.empty())
        throw std::invalid_argument("--nodes, --dcs, --racks-per-dc, --boxes and --pdisk-types must not be zero or empty");
    // 0 is let through, as it asks for a free port.
    for (int port : {opts.grpc_port, opts.mon_port})
        if (port < 0 || port > 65535) throw std::invalid_argument("port out of range");
    return opts;
}

}  // namespace sim
