/*
 * Turns HOST=KIND texts into faults and finds the fault of a host. parse_fault makes one spec,
 * fault_map folds a list of them into a map, and fault_of reads that map, giving nothing for a
 * host without a fault.
 */
#include "sim/faults.h"

#include <stdexcept>

namespace sim {

namespace {

struct FaultName {
    const char* name;
    FaultKind kind;
};
// Used for parsing and for printing. The message for an unknown kind lists the names by hand, so a
// new entry has to be added there too.
constexpr FaultName kFaultNames[] = {
    {"refuse", FaultKind::refuse},     {"hang", FaultKind::hang},
    {"http-500", FaultKind::http_500}, {"garbage", FaultKind::garbage},
    {"grpc-error", FaultKind::grpc_error},
};

}  // namespace

FaultSpec parse_fault(const std::string& text) {
    // Splits at the last '=', so "a=b=hang" gives host "a=b". An empty host is refused here, an
    // empty kind by the lookup below.
    auto eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0)
        throw std::invalid_argument("--fault expects HOST=KIND, got '" + text + "'");
    FaultSpec fault;
    fault.host = text.substr(0, eq);
    std::string kind = text.substr(eq + 1);
    for (const auto& entry : kFaultNames) {
        if (kind == entry.name) {
            fault.kind = entry.kind;
            return fault;
        }
    }
    throw std::invalid_argument("unknown fault kind '" + kind +
                                "' (refuse, hang, http-500, garbage, grpc-error)");
}

const char* fault_name(FaultKind kind) {
    for (const auto& entry : kFaultNames)
        if (entry.kind == kind) return entry.name;
    return "?";
}

FaultMap fault_map(const std::vector<FaultSpec>& faults) {
    FaultMap out;
    for (const auto& f : faults) out[f.host] = f.kind;  // the last one for a host wins
    return out;
}

std::optional<FaultKind> fault_of(const FaultMap& faults, const std::string& host) {
    auto it = faults.find(host);
    if (it == faults.end()) return std::nullopt;
    return it->second;
}

// The body is built once, so the returned reference stays valid between calls.
const std::string& garbage_body() {
    // 0x0a = field 1, length-delimited, with a length far beyond the body.
    static const std::string body = std::string("\x0a\xff\xff\x03", 4) + "<<not json>>";
    return body;
}

}  // namespace sim
