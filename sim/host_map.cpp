#include "sim/host_map.h"

#include <arpa/inet.h>

#include <set>
#include <stdexcept>

#include "sim/sim_server.h"
#include "sim/terminal_text.h"

namespace sim {

namespace {

constexpr uint32_t kFirstCopyAddress = (127u << 24) | (1u << 16) | 1u;  // 127.1.0.1
constexpr uint32_t kLastLoopbackAddress = (127u << 24) | 0x00fffffeu;   // 127.255.255.254

std::string dotted(uint32_t address) {
    in_addr addr{};
    addr.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

}  // namespace

std::map<uint32_t, std::string> loopback_addresses(const std::map<uint32_t, std::string>& hosts) {
    std::set<std::string> taken{"127.0.0.1"};
    for (const auto& [node, host] : hosts)
        if (is_loopback_address(host)) taken.insert(host);

    std::map<uint32_t, std::string> out;
    // Shared by all nodes and only moving forward, so the search does not start over for each one.
    uint32_t next = kFirstCopyAddress;
    for (const auto& [node, host] : hosts) {
        if (is_loopback_address(host)) {
            out[node] = host;
            continue;
        }
        std::string address;
        for (; next <= kLastLoopbackAddress; ++next) {
            const uint32_t last = next & 0xffu;
            if (last == 0 || last == 255) continue;
            address = dotted(next);
            if (!taken.count(address)) break;
            // Cleared so that running past the last address leaves it empty, which is the sign for
            // the throw below.
            address.clear();
        }
        if (address.empty()) throw std::invalid_argument("more nodes than loopback addresses");
        ++next;
        taken.insert(address);
        out[node] = address;
    }
    return out;
}

void map_nodes_to_loopback(ClusterState& state) {
    std::map<uint32_t, std::string> hosts;
    for (const auto& node : state.base.node()) hosts.emplace(node.nodeid(), node.hostkey().fqdn());
    const auto addresses = loopback_addresses(hosts);
    for (auto& node : *state.base.mutable_node()) {
        const std::string& address = addresses.at(node.nodeid());
        // Only changed nodes get an entry in original_hosts. A second run finds loopback addresses
        // everywhere, changes nothing and keeps the former names.
        if (address == node.hostkey().fqdn()) continue;
        state.original_hosts[node.nodeid()] = node.hostkey().fqdn();
        node.mutable_hostkey()->set_fqdn(address);
    }
}

void print_host_map(std::ostream& out, const ClusterState& state) {
    // The map puts the lines in order of node id, whatever the order in the state.
    std::map<uint32_t, std::string> addresses;
    for (const auto& node : state.base.node()) addresses.emplace(node.nodeid(), node.hostkey().fqdn());
    for (const auto& [node, address] : addresses) {
        // Host names come from the state's data, so they pass through terminal_safe before they
        // are printed.
        out << "node " << node << ": " << terminal_safe(address);
        if (auto it = state.original_hosts.find(node); it != state.original_hosts.end())
            out << " (was " << terminal_safe(it->second) << ")";
        out << "\n";
    }
}

}  // namespace sim
