#pragma once

// Id tuples by which disks, slots and VDisks are keyed everywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "lib/common/ordered_map.h"  // IdHash
#include "proto/blobstorage_config.pb.h"

namespace vantel {

using PDiskId = std::tuple<std::uint32_t, std::uint32_t>;                 // NodeId, PDiskId
using VSlotId = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;  // NodeId, PDiskId, VSlotId
// GroupId, GroupGeneration, FailRealmIdx, FailDomainIdx, VDiskIdx
using VDiskId = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
// FailRealmIdx, FailDomainIdx, VDiskIdx
using VDiskIdShort = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;

// Any record with NodeId and PDiskId: TPDisk, TVSlotId, TPDiskId, ...
template <class Record>
PDiskId get_pdisk_id(const Record& record) {
    return {record.nodeid(), record.pdiskid()};
}

VSlotId get_vslot_id(const NSorvanBlobStorage::TVSlotId& id);
VDiskId get_vdisk_id(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot);
VDiskIdShort get_vdisk_id_short(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot);

// Keys of monitoring JSON entries, as JSON arrays of the values as reported:
// ["NodeId", "PDiskId", "VDiskSlotId"] of a VDisk entry and
// ["GroupID", "GroupGeneration", "Ring", "Domain", "VDisk"] of its "VDiskId".
nlohmann::json get_vslot_id_json(const nlohmann::json& vdisk_entry);
nlohmann::json get_vdisk_id_json(const nlohmann::json& vdisk_id);

// Dynamic groups have bit 31 of the id set.
constexpr bool is_dynamic_group(std::uint64_t group_id) {
    return group_id >= 2147483648ull;
}

// The write_* texts below are made once per row of a big listing: they go
// straight into a buffer with room for kIdTextMax characters and return the
// end of what they wrote.
inline constexpr std::size_t kIdTextMax = 64;

// `value` in `base` (10 or 16, lowercase), zero-padded to `width` digits
// (at most 16): printf's "%09u" and "%08x" without its format parsing.
char* write_zero_padded(char* out, std::uint32_t value, std::size_t width, int base = 10);

// "[1:1000]"
std::string pdisk_id_text(const PDiskId& id);
char* write_pdisk_id_text(char* out, const PDiskId& id);
// "[8000000a:1:0:1:0]"
std::string vdisk_id_text(const VDiskId& id);
char* write_vdisk_id_text(char* out, const VDiskId& id);
// "[8000000a:_:0:1:0]": the generation left open.
std::string vdisk_id_text_any_generation(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot);

// The group that a VDisk id text in either form may name: the eight hex
// digits after its "[". Every text that some VSlot's id text equals has
// one; a text without one names no VSlot. Lets a lookup of a few texts
// render the id texts of those groups' VSlots only.
std::optional<std::uint32_t> group_of_vdisk_id_text(std::string_view text);

}  // namespace vantel
