/*
 * Turns PDisk keys, slot keys and VDisk ids into bracketed texts for messages, and builds a VDisk
 * id from a slot record. The record overloads of vdisk_text hand their five numbers to the one
 * that formats, so a slot and its VDisk id give the same text.
 */
#include "sim/controller/keys.h"

#include <cstdio>

namespace sim::ctl {

std::string to_text(const PDiskKey& key) {
    return "[" + std::to_string(key.node) + ":" + std::to_string(key.pdisk) + "]";
}

std::string to_text(const VSlotKey& key) {
    return "[" + std::to_string(key.node) + ":" + std::to_string(key.pdisk) + ":" +
           std::to_string(key.vslot) + "]";
}

std::string vdisk_text(uint32_t group, uint32_t generation, uint32_t realm, uint32_t domain,
                       uint32_t vdisk) {
    // The longest text has 54 characters (8 hex digits, four numbers of up to 10 digits, 6 marks),
    // so it fits.
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%08x:%u:%u:%u:%u]", group, generation, realm, domain, vdisk);
    return buf;
}

std::string vdisk_text(const NSorvanBlobStorage::TVDiskID& id) {
    return vdisk_text(id.groupid(), id.groupgeneration(), id.ring(), id.domain(), id.vdisk());
}

std::string vdisk_text(const NSorvanBlobStorage::TBaseConfig::TVSlot& slot) {
    return vdisk_text(slot.groupid(), slot.groupgeneration(), slot.failrealmidx(),
                      slot.faildomainidx(), slot.vdiskidx());
}

// The slot's fail realm index goes into the id's ring field.
NSorvanBlobStorage::TVDiskID vdisk_id_of(const NSorvanBlobStorage::TBaseConfig::TVSlot& slot) {
    NSorvanBlobStorage::TVDiskID id;
    id.set_groupid(slot.groupid());
    id.set_groupgeneration(slot.groupgeneration());
    id.set_ring(slot.failrealmidx());
    id.set_domain(slot.faildomainidx());
    id.set_vdisk(slot.vdiskidx());
    return id;
}

}  // namespace sim::ctl
