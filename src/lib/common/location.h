#pragma once

// Six-level physical location of a disk; a map key for layout checks.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "proto/interconnect.pb.h"

namespace vantel {

struct Location {
    // Level numbers shared with the realm and domain ranges of a pool's geometry.
    static constexpr std::uint32_t kDcLevel = 10;
    static constexpr std::uint32_t kRoomLevel = 20;
    static constexpr std::uint32_t kRackLevel = 30;
    static constexpr std::uint32_t kBodyLevel = 40;
    static constexpr std::uint32_t kNodeLevel = 254;
    static constexpr std::uint32_t kDiskLevel = 255;

    std::optional<std::string> dc;
    std::optional<std::string> room;
    std::optional<std::string> rack;
    std::optional<std::string> body;
    std::optional<std::uint32_t> node;
    std::optional<std::uint32_t> disk;

    // Keeps the members whose level L satisfies begin <= L < end.
    Location subs(std::uint32_t begin, std::uint32_t end) const;

    // The six members joined by ",", absent ones as nothing: "1,,,,5,".
    std::string to_string() const;

    static Location from_location(const NActorsInterconnect::TNodeLocation& location, std::uint32_t node_id);

    auto operator<=>(const Location&) const = default;
    bool operator==(const Location&) const = default;
};

}  // namespace vantel

template <>
struct std::hash<vantel::Location> {
    std::size_t operator()(const vantel::Location& location) const noexcept;
};
