/*
 * Builds the text forms by nesting: a VSlot id prints its PDisk id, which prints its node id, so
 * node 1, PDisk 1000 and slot 3 give "1:1000:3". A storage pool id joins box and pool with a dot
 * instead, as in "1.2".
 */
#include "lib/bs_layout/layout_ids.h"

namespace vantel::bs_layout {

std::string NodeId::text() const { return std::to_string(value()); }

std::string PDiskId::text() const { return node_id().text() + ":" + std::to_string(value()); }

VSlotId VSlotId::from_proto(const NSorvanBlobStorage::TVSlotId& id) {
    return VSlotId(PDiskId(NodeId(id.nodeid()), id.pdiskid()), id.vslotid());
}

std::string VSlotId::text() const { return pdisk_id().text() + ":" + std::to_string(value()); }

std::string GroupId::text() const { return std::to_string(value()); }

std::string StoragePoolId::text() const { return std::to_string(box_id()) + "." + std::to_string(pool_id()); }

}  // namespace vantel::bs_layout
