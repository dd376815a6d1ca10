#include "lib/common/ids.h"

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

nlohmann::json pick(const nlohmann::json& object, std::initializer_list<const char*> keys) {
    nlohmann::json result = nlohmann::json::array();
    for (const char* key : keys) {
        result.push_back(object.at(key));
    }
    return result;
}

}  // namespace

nlohmann::json get_vslot_id_json(const nlohmann::json& vdisk_entry) {
    return pick(vdisk_entry, {"NodeId", "PDiskId", "VDiskSlotId"});
}

nlohmann::json get_vdisk_id_json(const nlohmann::json& vdisk_id) {
    return pick(vdisk_id, {"GroupID", "GroupGeneration", "Ring", "Domain", "VDisk"});
}

std::string pdisk_id_text(const PDiskId& id) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "[%u:%u]", std::get<0>(id), std::get<1>(id));
    return buf;
}

std::string vdisk_id_text(const VDiskId& id) {
    const auto& [group, generation, realm, domain, vdisk] = id;
    char buf[80];
    std::snprintf(buf, sizeof(buf), "[%08x:%u:%u:%u:%u]", group, generation, realm, domain, vdisk);
    return buf;
}

std::string vdisk_id_text_any_generation(const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
    char buf[80];
    std::snprintf(buf, sizeof(buf), "[%08x:_:%u:%u:%u]", vslot.groupid(), vslot.failrealmidx(),
                  vslot.faildomainidx(), vslot.vdiskidx());
    return buf;
}

}  // namespace vantel
