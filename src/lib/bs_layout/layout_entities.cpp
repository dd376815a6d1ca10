/*
 * Links entities as they are constructed and renders them as text. A new PDisk or VSlot registers
 * its own address with its parent, and a Group sets the back pointer of its slots, so these
 * objects must not move afterwards. EntityBase::text formats the name and value pairs that each
 * type supplies through parameters().
 */
#include "lib/bs_layout/layout_entities.h"

#include <cstdio>

#include "proto/blobstorage_base.pb.h"

namespace vantel::bs_layout {

namespace {

// Empty and unknown names both give nullopt, which keeps "no status" apart from a status numbered
// 0.
std::optional<int> status_number(const std::string& name) {
    NSorvanBlobStorage::EVDiskStatus value{};
    if (!name.empty() && NSorvanBlobStorage::EVDiskStatus_Parse(name, &value)) {
        return static_cast<int>(value);
    }
    return std::nullopt;
}

std::string vdisk_id_text(const NSorvanBlobStorage::TBaseConfig::TVSlot& slot) {
    // The longest text has 58 characters: two brackets, eight hex digits, four colons and four
    // ints of up to 11 characters each.
    char text[80];
    std::snprintf(text, sizeof text, "[%08x:%d:%d:%d:%d]", slot.groupid(), static_cast<int>(slot.groupgeneration()),
                  static_cast<int>(slot.failrealmidx()), static_cast<int>(slot.faildomainidx()),
                  static_cast<int>(slot.vdiskidx()));
    return text;
}

}  // namespace

std::string EntityBase::text() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : parameters()) {
        if (value.empty()) {
            continue;
        }
        if (!first) {
            out += ' ';
        }
        first = false;
        out += name + "# " + value;
    }
    return out + "}";
}

EntityBase::Parameters Node::parameters() const {
    return {{"NodeId", id().text()}, {"Mon", node_mon_endpoint.value_or("")}};
}

PDisk::PDisk(NSorvanBlobStorage::TBaseConfig::TPDisk base, Node& node) : base(std::move(base)), node(&node) {
    node.pdisks_of_node.insert(this);
}

EntityBase::Parameters PDisk::parameters() const { return {{"PDiskId", id().text()}, {"Path", base.path()}}; }

// The parameter has been moved from by the time status is computed, so the initializer reads
// this->base. That needs base to be declared before status.
VSlot::VSlot(NSorvanBlobStorage::TBaseConfig::TVSlot base, PDisk& pdisk)
    : base(std::move(base)), pdisk(&pdisk), status(status_number(this->base.status())) {
    pdisk.vslots_of_pdisk.insert(this);
}

EntityBase::Parameters VSlot::parameters() const {
    return {
        {"VSlotId", id().text()},
        {"VDiskId", vdisk_id_text(base)},
        {"Kind", base.vdiskkind()},
        {"Status", base.status()},
        {"DonorCount", acceptor ? "itself" : std::to_string(donors.size())},
    };
}

Group::Group(NSorvanBlobStorage::TBaseConfig::TGroup base, std::vector<VSlot*> vslots)
    : base(std::move(base)), vslots_of_group(std::move(vslots)) {
    // If two groups list the same slot, the one built last wins.
    for (VSlot* vslot : vslots_of_group) {
        vslot->group = this;
    }
}

EntityBase::Parameters Group::parameters() const {
    std::string vslots = "[";
    for (const VSlot* vslot : vslots_of_group) {
        // A size of 1 means only the opening bracket is there, so the first id gets no space
        // before it.
        if (vslots.size() > 1) {
            vslots += ' ';
        }
        vslots += vslot->id().text();
    }
    vslots += "]";
    return {
        {"GroupId", id().text() + ":" + std::to_string(base.groupgeneration())},
        {"Erasure", base.erasurespecies()},
        {"VSlots", vslots},
        {"StoragePoolId", storage_pool_id().text()},
        {"Name", storage_pool ? storage_pool->base.name() : "static"},
    };
}

EntityBase::Parameters StoragePool::parameters() const {
    return {{"StoragePoolId", id().text()}, {"Name", base.name()}};
}

}  // namespace vantel::bs_layout
