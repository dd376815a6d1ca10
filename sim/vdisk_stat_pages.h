// Serving the VDisk pages that the storage reports read:
//  - "actors/vdisks/vdisk%09u_%09u" (PDiskId, VSlotId): the efficiency page,
//    or with type=stat&dbname=LogoBlobs the tablet table; answered only on
//    the address of the slot's node;
//  - "vdisk/json/blobindexstat" with node_id, pdisk_id and vslot_id: the
//    same tablet channel sizes as JSON, on any address.
// A VDisk whose scenario sets "pages_fail" answers them all with status 500.
#pragma once

#include <optional>
#include <string>

#include "sim/cluster_state.h"
#include "sim/node_pages.h"

namespace sim {

// The page, or absent when `path` is none of the pages above. Holds the
// state's lock only to copy what the page is made from, so that slow
// pages of many VDisks are rendered in parallel.
std::optional<PageResult> vdisk_stat_page(SharedState& shared, const std::string& host, const std::string& path,
                                          const Params& params);

}  // namespace sim
