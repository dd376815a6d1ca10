/*
 * Appends to a config request a command that names a VSlot's VDisk for reassignment.
 */
#include "lib/common/reassign_command.h"

namespace vantel {

NSorvanBlobStorage::TReassignGroupDisk& add_reassign_command(NSorvanBlobStorage::TConfigRequest& request,
                                                             const NSorvanBlobStorage::TBaseConfig::TVSlot& vslot) {
    auto& command = *request.add_command()->mutable_reassigngroupdisk();
    command.set_groupid(vslot.groupid());
    command.set_groupgeneration(vslot.groupgeneration());
    command.set_failrealmidx(vslot.failrealmidx());
    command.set_faildomainidx(vslot.faildomainidx());
    command.set_vdiskidx(vslot.vdiskidx());
    // The reference points into request, so the caller can set further fields while request lives.
    return command;
}

}  // namespace vantel
