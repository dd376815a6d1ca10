/*
 * Builds the id tuples and JSON keys of disks, slots and VDisks, and converts ids to and from
 * their bracketed text. The string-returning functions wrap the write_* functions, which append to
 * a caller's buffer and return the new end without a terminating zero. The group lookup reads back
 * the fixed-width group field that the VDisk writers produce.
 */
#include "lib/common/ids.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace vantel {

VSlotId get_vslot_id(const NSorvanBlobStorage::TVSlotId& id) {
    return {id.nodeid(), id.pdiskid(), id.vslotid()};
}

VDiskId get_vdisk_id(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
    return {vslot.groupid(), vslot.groupgeneration(), vslot.failrealmidx(), vslot.faildomainidx(),
            vslot.vdiskidx()};
}

VDiskIdShort get_vdisk_id_short(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
    return {vslot.failrealmidx(), vslot.faildomainidx(), vslot.vdiskidx()};
}

namespace {

// The order of keys fixes the order of the array, so results compare equal only when built from
// the same list. A missing key makes at() throw.
nlohmann::json values_of(const nlohmann::json& object, std::initializer_list<const char*> keys) {
    nlohmann::json result = nlohmann::json::array();
    for (const char* key : keys) {
        result.push_back(object.at(key));
    }
    return result;
}

}  // namespace

nlohmann::json get_vslot_id_json(const nlohmann::json& vdisk_entry) {
    return values_of(vdisk_entry, {"NodeId", "PDiskId", "VDiskSlotId"});
}

nlohmann::json get_vdisk_id_json(const nlohmann::json& vdisk_id) {
    return values_of(vdisk_id, {"GroupID", "GroupGeneration", "Ring", "Domain", "VDisk"});
}

// Padding never shortens: 0xab with width 8 in base 16 yields "ab" behind six zeros, while a
// number longer than width is written whole.
char* write_zero_padded(char* out, std::uint32_t value, std::size_t width, int base) {
    char digits[32];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value, base).ptr - digits);
    if (length < width) {
        out = std::fill_n(out, width - length, '0');
    }
    return std::copy_n(digits, length, out);
}

char* write_pdisk_id_text(char* out, const PDiskId& id) {
    *out++ = '[';
    // Ten characters hold the largest 32-bit value, 4294967295, so to_chars cannot run out of room
    // here.
    out = std::to_chars(out, out + 10, std::get<0>(id)).ptr;
    *out++ = ':';
    out = std::to_chars(out, out + 10, std::get<1>(id)).ptr;
    *out++ = ']';
    return out;
}

std::string pdisk_id_text(const PDiskId& id) {
    char text[kIdTextMax];
    return {text, write_pdisk_id_text(text, id)};
}

// The longest text takes 54 characters: two brackets, eight hex digits and four times a colon with
// ten digits. That fits kIdTextMax; a further field would need a new count.
char* write_vdisk_id_text(char* out, const VDiskId& id) {
    const auto& [group, generation, realm, domain, vdisk] = id;
    *out++ = '[';
    out = write_zero_padded(out, group, 8, 16);
    for (const std::uint32_t part : {generation, realm, domain, vdisk}) {
        *out++ = ':';
        out = std::to_chars(out, out + 10, part).ptr;
    }
    *out++ = ']';
    return out;
}

std::string vdisk_id_text(const VDiskId& id) {
    char text[kIdTextMax];
    return {text, write_vdisk_id_text(text, id)};
}

std::string vdisk_id_text_any_generation(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
    char buf[80];
    std::snprintf(buf, sizeof(buf), "[%08x:_:%u:%u:%u]", vslot.groupid(), vslot.failrealmidx(),
                  vslot.faildomainidx(), vslot.vdiskidx());
    return buf;
}

std::optional<std::uint32_t> group_of_vdisk_id_text(std::string_view text) {
    constexpr std::size_t kDigits = 8;
    // The length test comes first because it makes the two index reads valid.
    if (text.size() < kDigits + 2 || text[0] != '[' || text[kDigits + 1] != ':') {
        return std::nullopt;
    }
    std::uint32_t group = 0;
    const char* begin = text.data() + 1;
    // Parsing stops at the first non-hex character, so the end is compared too: all eight places
    // must be digits. "[8000000a:1:0:1:0]" gives 0x8000000a; what follows the colon is not
    // examined.
    const auto [end, error] = std::from_chars(begin, begin + kDigits, group, 16);
    if (error != std::errc() || end != begin + kDigits) {
        return std::nullopt;
    }
    return group;
}

}  // namespace vantel
