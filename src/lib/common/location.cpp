/*
 * Cuts a location down to a range of levels, prints it, fills it from a node's interconnect record
 * and hashes it. Members cut away become absent, and hash and comparison both cover all six
 * members, so cut locations work as map keys: disks share a key when their kept members match.
 */
#include "lib/common/location.h"

#include <functional>

namespace vantel {

namespace {

template <class T>
std::optional<T> keep_if(const std::optional<T>& value, std::uint32_t level, std::uint32_t begin, std::uint32_t end) {
    // The end is exclusive: subs(10, 30) keeps dc and room but drops rack, whose level is 30.
    // Keeping disk, level 255, takes an end of at least 256.
    return begin <= level && level < end ? value : std::nullopt;
}

}  // namespace

Location Location::subs(std::uint32_t begin, std::uint32_t end) const {
    return Location{
        .dc = keep_if(dc, kDcLevel, begin, end),
        .room = keep_if(room, kRoomLevel, begin, end),
        .rack = keep_if(rack, kRackLevel, begin, end),
        .body = keep_if(body, kBodyLevel, begin, end),
        .node = keep_if(node, kNodeLevel, begin, end),
        .disk = keep_if(disk, kDiskLevel, begin, end),
    };
}

std::string Location::to_string() const {
    auto text = [](const auto& value) -> std::string {
        if (!value) {
            return "";
        }
        // The branch must be chosen at compile time, since std::to_string does not accept a
        // std::string.
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>) {
            return *value;
        } else {
            return std::to_string(*value);
        }
    };
    return text(dc) + "," + text(room) + "," + text(rack) + "," + text(body) + "," + text(node) + "," + text(disk);
}

Location Location::from_location(const NActorsInterconnect::TNodeLocation& location, std::uint32_t node_id) {
    return Location{
        .dc = location.datacenter(),
        .room = location.module(),
        .rack = location.rack(),
        .body = location.unit(),
        .node = node_id,
        .disk = std::nullopt,
    };
}

}  // namespace vantel

std::size_t std::hash<vantel::Location>::operator()(const vantel::Location& location) const noexcept {
    std::size_t seed = 0;
    // Shifting the running seed makes order count, so the same text as dc or as room mixes
    // differently.
    auto mix = [&seed](std::size_t h) { seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::optional<std::string>>{}(location.dc));
    mix(std::hash<std::optional<std::string>>{}(location.room));
    mix(std::hash<std::optional<std::string>>{}(location.rack));
    mix(std::hash<std::optional<std::string>>{}(location.body));
    mix(std::hash<std::optional<std::uint32_t>>{}(location.node));
    mix(std::hash<std::optional<std::uint32_t>>{}(location.disk));
    return seed;
}
