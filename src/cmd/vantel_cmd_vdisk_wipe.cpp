// vdisk wipe: erase VDisks when their groups can afford it.

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/change/wipe_plan.h"
#include "lib/commands/errors.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/shared_options.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"
#include "lib/common/status_output.h"

namespace vantel::cmd::vdisk_wipe {

namespace {

void add_options(ArgumentParser& parser) {
    add_vdisk_ids_option(parser, true);
    parser.add_argument(
        {"--force"}, {.action = Action::StoreTrue, .help = "Force execution in spite of group safety check results"});
    add_ignore_degraded_group_check_option(parser);
    add_ignore_disintegrated_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    parser.add_argument({"--run"},
                        {.action = Action::StoreTrue, .help = "Run command (by default the command is not run)"});
    add_basic_format_options(parser);
}

bool flag(const ParsedArgs& args, const char* dest) { return args.get_optional_bool(dest).value_or(false); }

std::string format_of(const ParsedArgs& args) { return args.get_optional_string("format").value_or("pretty"); }

// Slots without a status from the controller are judged by their own node;
// a node that cannot tell leaves its VDisk counted as not working. Every
// such slot is asked; the answers of the `needed` ones are kept.
void ask_nodes_without_status(const ParsedArgs& args, const NSorvanBlobStorage::TBaseConfig& base,
                              const std::set<VSlotId>& needed, VSlotWorkingMap& working) {
    const auto node_hosts = build_node_fqdn_map(base);
    for (const auto& vslot : base.vslot()) {
        if (!vslot.status().empty()) {
            continue;
        }
        const VSlotId id = get_vslot_id(vslot.vslotid());
        const std::string* host = node_hosts.find(vslot.vslotid().nodeid());
        bool works = false;
        try {
            if (host == nullptr) {
                throw GeneralError("Can't determine FQDN for node id " + std::to_string(vslot.vslotid().nodeid()));
            }
            works = vdisk_working_in_report(fetch_own_vdisk_info(*host), id);
        } catch (const std::exception& e) {
            print_if_not_quiet(args, "Failed to query VDisk status for group " + std::to_string(vslot.groupid()) +
                                         " host " + (host ? *host : std::string()) + ": " + e.what());
        }
        if (needed.contains(id)) {
            working[id] = works;
        }
    }
}

// Each argument names one VDisk; the first unknown one refuses the run,
// once the nodes have been asked (see do_).
struct Resolved {
    WipeSet wipe_set;
    std::optional<std::string> unknown;
};

Resolved resolve_wipe_set(const ParsedArgs& args, const NSorvanBlobStorage::TBaseConfig& base) {
    const std::vector<std::string> texts = args.get_string_list("vdisk_ids");
    const std::vector<const TVSlot*> found = find_wipe_vslots(base, texts);
    Resolved resolved;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (found[i] == nullptr) {
            resolved.unknown = texts[i];
            break;
        }
        resolved.wipe_set.emplace(wipe_key_of(*found[i]), *found[i]);
    }
    return resolved;
}

NSorvanBlobStorage::TConfigRequest create_request(const ParsedArgs& args, const TVSlot& vslot) {
    return create_wipe_request(args, vslot);
}

void do_(const ParsedArgs& args) {
    const auto snapshot = fetch_base_config_and_storage_pools();
    const NSorvanBlobStorage::TBaseConfig& base = snapshot->BaseConfig;
    const auto pools = build_storage_pools_map(snapshot->StoragePools);

    // The ids are resolved first, so that only the members of the groups
    // they touch get a working state; an unknown one is reported where the
    // operator expects it, after the nodes' answers.
    const Resolved resolved = resolve_wipe_set(args, base);
    const std::set<VSlotId> members = members_of_touched_groups(base, resolved.wipe_set);
    VSlotWorkingMap working = working_map_from_status(base, &members);
    ask_nodes_without_status(args, base, members, working);
    if (resolved.unknown) {
        refuse_before_sending(args, "Couldn't find VDisk with id " + *resolved.unknown);
    }
    const WipeSet& wipe_set = resolved.wipe_set;

    // Runs with --force too, so that --verbose tells what the wipe costs.
    const WipeFailModelCheck check = check_wipe_fail_model(base, pools, working, wipe_set);
    for (const std::string& message : check.messages) {
        print_if_verbose(args, message);
    }
    if (!check.passed && !flag(args, "force")) {
        refuse_before_sending(args, "Check of groups failure model has failed");
    }

    for (const auto& [key, vslot] : wipe_set) {
        const auto& [group_id, node_id, pdisk_id, vslot_id] = key;
        print_if_verbose(args, "About to wipe disk with GroupId# " + std::to_string(group_id) + " NodeId# " +
                                   std::to_string(node_id) + " PDiskId# " + std::to_string(pdisk_id) + " VSlotId# " +
                                   std::to_string(vslot_id));
    }
    if (!flag(args, "run")) {
        print_result(format_of(args), "error",
                     std::string("For safety reasons the command is not run by default, use --run to run the command"));
        exit_process(1);
    }

    // One request per VDisk, so that a refused wipe leaves the others to go on.
    bool success = true;
    std::string reason;
    for (const auto& [key, vslot] : wipe_set) {
        const NSorvanBlobStorage::TConfigRequest request = create_request(args, vslot);
        try {
            const NSorvanBlobStorage::TConfigResponse response = invoke_wipe_request(request);
            if (!is_successful_response(request, response)) {
                success = false;
                reason += request_failure_text(request, response);
            }
        } catch (const std::exception& e) {
            // A lost answer must not hide which wipes were already sent.
            success = false;
            reason += request_error_text(request, e.what());
        }
    }
    print_status(args, success, reason);
    if (!success) {
        exit_process(1);
    }
}

}  // namespace

}  // namespace vantel::cmd::vdisk_wipe

namespace vantel::cmd {

constinit const CommandUnit vantel_cmd_vdisk_wipe{
    .name = "vantel_cmd_vdisk_wipe",
    .description = "Wipe vdisks",
    .add_options = &vdisk_wipe::add_options,
    .do_ = &vdisk_wipe::do_,
};

}  // namespace vantel::cmd
