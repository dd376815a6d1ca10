// Per-host faults that tests switch on at start.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class FaultKind {
    refuse,       // connections are reset as soon as they arrive, as where nothing listens
    hang,         // connections are accepted and never answered
    http_500,     // every page answers status 500
    garbage,      // pages answer 200 with a body that is neither JSON nor protobuf
    grpc_error,   // the gRPC method answers Status 128
};

struct FaultSpec {
    std::string host;
    FaultKind kind = FaultKind::refuse;
};

// Parses HOST=KIND; throws std::invalid_argument.
FaultSpec parse_fault(const std::string& text);
const char* fault_name(FaultKind kind);

using FaultMap = std::map<std::string, FaultKind>;
FaultMap fault_map(const std::vector<FaultSpec>& faults);
std::optional<FaultKind> fault_of(const FaultMap& faults, const std::string& host);

// Body served by "garbage" hosts: not JSON, and not a parseable protobuf
// message either (an unterminated length-delimited field).
const std::string& garbage_body();

}  // namespace sim
