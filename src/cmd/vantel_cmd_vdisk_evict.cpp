// vdisk evict: move VDisks away from their PDisks.

#include <set>
#include <vector>

#include "cmd/units.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/node_monitoring.h"
#include "lib/common/reassign_command.h"
#include "lib/common/shared_options.h"
#include "lib/common/snapshot.h"

namespace vantel::cmd::vdisk_evict {

namespace {

// `--vdisk-ids`-style selection comes from the shared helper; of the options declared here, only
// `--suppress-donor-mode` is read in this command's own functions, the rest being left to the
// helpers that receive `args`.
void add_options(ArgumentParser& parser) {
    add_vdisk_ids_option(parser, true);
    add_allow_unusable_pdisks_option(parser);
    add_ignore_degraded_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    add_ignore_vslot_quotas_option(parser);
    parser.add_argument({"--move-only-to-operational-pdisks"},
                        {.action = Action::StoreTrue, .help = "Move VDisks only to operational PDisks"});
    parser.add_argument({"--suppress-donor-mode"},
                        {.action = Action::StoreTrue,
                         .help = "Do not leave the previous VDisk in donor mode after the moving and drop it"});
    add_basic_format_options(parser);
}

// Builds the request by walking the whole snapshot and keeping the VSlots whose id is in
// `to_move`. The ids must come from the same `base`: one that is not in it would yield no command
// and no error. An empty set adds no command at all.
NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args, const NSorvanBlobStorage::TBaseConfig& base,
                                                  const std::set<VSlotId>& to_move) {
    NSorvanBlobStorage::TConfigRequest request = create_bsc_request(args);
    const bool suppress_donor_mode = args.get_optional_bool("suppress_donor_mode").value_or(false);
    // Snapshot order, one command per VSlot however often it was named.
    for (const auto& vslot : base.vslot()) {
        if (!to_move.contains(get_vslot_id(vslot.vslotid()))) {
            continue;
        }
        // The reference leads into `request`, so the flag below lands on the command just added
        // for this VSlot.
        auto& command = add_reassign_command(request, vslot);
        // Without the option the field is left as add_reassign_command made it, rather than being
        // set to false here.
        if (suppress_donor_mode) {
            command.set_suppressdonormode(true);
        }
    }
    return request;
}

// Uses one snapshot both to find the VSlots and to build the commands, so that the ids in
// `to_move` match the records walked later.
void do_(const ParsedArgs& args) {
    const auto base = fetch_base_config();
    // A set, so a VDisk named twice still counts once.
    std::set<VSlotId> to_move;
    for (const auto& vslot : get_vslots_by_vdisk_ids(*base, args.get_string_list("vdisk_ids"))) {
        to_move.insert(get_vslot_id(vslot.vslotid()));
    }
    const NSorvanBlobStorage::TConfigRequest request = create_request(args, *base, to_move);
    const NSorvanBlobStorage::TConfigResponse response = perform_request(request);
    report_request_result(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::vdisk_evict

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_evict{
    .name = "vantel_cmd_vdisk_evict",
    .description = "Relocate vdisks to other pdisks",
    .add_options = &vdisk_evict::add_options,
    .do_ = &vdisk_evict::do_,
};

}  // namespace vantel::cmd
