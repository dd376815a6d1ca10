// vdisk remove-donor: drop the donor copies of VDisks.

#include <vector>

#include "cmd/units.h"
#include "lib/common/change_request.h"
#include "lib/common/node_monitoring.h"
#include "lib/common/shared_options.h"
#include "lib/common/snapshot.h"

namespace vantel::cmd::vdisk_remove_donor {

namespace {

void add_options(ArgumentParser& parser) {
    add_vdisk_ids_option(parser, true);
    add_basic_format_options(parser);
}

// Adds one drop command per donor listed in the given VSlot records. The named VDisks themselves
// are not dropped, only their donors: two VDisks with one and two donors give three commands, and
// a VDisk without donors gives none.
NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args,
                                                  const std::vector<NSorvanBlobStorage::TBaseConfig::TVSlot>& vslots) {
    NSorvanBlobStorage::TConfigRequest request = create_direct_request(args);
    for (const auto& vslot : vslots) {
        for (const auto& donor : vslot.donors()) {
            // Both ids come from the donor entry and not from `vslot`; taking them from `vslot`
            // would name the VDisk that is to stay.
            auto& command = *request.add_command()->mutable_dropdonordisk();
            *command.mutable_vslotid() = donor.vslotid();
            *command.mutable_vdiskid() = donor.vdiskid();
        }
    }
    return request;
}

// The donors are read from the VSlot records of this snapshot, so only those known when it was
// fetched get a command.
void do_(const ParsedArgs& args) {
    const auto base = fetch_base_config();
    const auto vslots = get_vslots_by_vdisk_ids(*base, args.get_string_list("vdisk_ids"));
    const NSorvanBlobStorage::TConfigRequest request = create_request(args, vslots);
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    report_request_result(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::vdisk_remove_donor

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_remove_donor{
    .name = "vantel_cmd_vdisk_remove_donor",
    .description = "Remove vdisks that are in donor mode",
    .add_options = &vdisk_remove_donor::add_options,
    .do_ = &vdisk_remove_donor::do_,
};

}  // namespace vantel::cmd
