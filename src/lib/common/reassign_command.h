#pragma once

// The ReassignGroupDisk command that moves a slot's VDisk to a PDisk of the
// controller's choice.

#include "proto/blobstorage_config.pb.h"

namespace vantel {

// Appends the command for the VDisk of the slot (group, generation and
// position copied from the record, no target) and returns it.
NSorvanBlobStorage::TReassignGroupDisk& add_reassign_command(NSorvanBlobStorage::TConfigRequest& request,
                                                             const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot);

}  // namespace vantel
