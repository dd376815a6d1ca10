#include "lib/common/ids.h"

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

void append_zero_padded(std::string& out, std::uint32_t value, std::size_t width, int base) {
    char digits[32];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value, base).ptr - digits);
    if (length < width) {
        out.append(width - length, '0');
    }
    out.append(digits, length);
}

void append_pdisk_id_text(std::string& out, const PDiskId& id) {
    out += '[';
    append_zero_padded(out, std::get<0>(id), 0);
    out += ':';
    append_zero_padded(out, std::get<1>(id), 0);
    out += ']';
}

std::string pdisk_id_text(const PDiskId& id) {
    std::string text;
    append_pdisk_id_text(text, id);
    return text;
}

void append_vdisk_id_text(std::string& out, const VDiskId& id) {
    const auto& [group, generation, realm, domain, vdisk] = id;
    out += '[';
    append_zero_padded(out, group, 8, 16);
    for (const std::uint32_t part : {generation, realm, domain, vdisk}) {
        out += ':';
        append_zero_padded(out, part, 0);
    }
    out += ']';
}

std::string vdisk_id_text(const VDiskId& id) {
    std::string text;
    text.reserve(32);
    append_vdisk_id_text(text, id);
    return text;
}

std::string vdisk_id_text_any_generation(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
    char buf[80];
    std::snprintf(buf, sizeof(buf), "[%08x:_:%u:%u:%u]", vslot.groupid(), vslot.failrealmidx(),
                  vslot.faildomainidx(), vslot.vdiskidx());
    return buf;
}

}  // namespace vantel
