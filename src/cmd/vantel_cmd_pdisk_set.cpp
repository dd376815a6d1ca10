// pdisk set: change the drive or decommit status of PDisks.

#include <optional>
#include <string>
#include <vector>

#include "cmd/units.h"
#include "lib/change/pdisk_id_args.h"
#include "lib/change/working_disks.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/change_request.h"
#include "lib/common/shared_options.h"
#include "lib/common/snapshot.h"
#include "lib/common/snapshot_maps.h"

namespace vantel::cmd::pdisk_set {

namespace {

using NSorvanBlobStorage::TConfigRequest;
using NSorvanBlobStorage::TConfigResponse;

// Changes one status, drive or decommit, on a list of PDisks through a single request.
// select_targets resolves the ids against the snapshot into Targets, which pair each disk with its
// node's address. For a drive status of BROKEN, do_ then checks whether any of the disks still
// works. Only after that does create_request turn the Targets into commands. Unknown ids, missing
// hosts and a failed check all refuse the run before anything is sent, so no part of the list is
// applied.
void add_options(ArgumentParser& parser) {
    add_pdisk_ids_option(parser, true);
    // Since the two options exclude each other, a command built in create_request carries one of
    // the status fields and leaves the other unset.
    MutuallyExclusiveGroup& status = parser.add_mutually_exclusive_group(true);
    status.add_argument({"--status"},
                        {.type = Conversion::Text,
                         .help = "Set status",
                         .choices = {"UNKNOWN", "ACTIVE", "INACTIVE", "BROKEN", "FAULTY", "TO_BE_REMOVED"}});
    status.add_argument({"--decommit-status"}, {.type = Conversion::Text,
                                                .help = "Set decomission status",
                                                .choices = {"DECOMMIT_UNSET", "DECOMMIT_NONE", "DECOMMIT_PENDING",
                                                            "DECOMMIT_IMMINENT", "DECOMMIT_REJECTED"}});
    add_allow_unusable_pdisks_option(parser);
    parser.add_argument(
        {"--allow-working-disks"},
        {.action = Action::StoreTrue, .help = "Allow settlement even if any of enlisted PDisks is still working"});
    add_ignore_degraded_group_check_option(parser);
    add_ignore_failure_model_group_check_option(parser);
    add_ignore_vslot_quotas_option(parser);
    parser.add_argument({"--unavail-as-offline"}, {.action = Action::StoreTrue,
                                                   .help = "Treat PDisks not reported by Node Whiteboard as offline"});
    add_basic_format_options(parser);
}

// A selected PDisk with the address of its node.
struct Target {
    // A full copy of the snapshot record, so a Target does not depend on the lifetime of the
    // snapshot or of the lookup maps.
    TPDisk pdisk;
    std::string fqdn;
    std::int32_t ic_port = 0;
};

TConfigRequest create_request(const ParsedArgs& args, const std::vector<Target>& targets) {
    TConfigRequest request = create_bsc_request(args);
    const auto status = args.get_optional_string("status");
    const auto decommit_status = args.get_optional_string("decommit_status");
    // One command per target, all in the same request and in the order of the ids given.
    for (const Target& target : targets) {
        auto& command = *request.add_command()->mutable_updatedrivestatus();
        // The host is named by host name and port together, not by node id.
        command.mutable_hostkey()->set_fqdn(target.fqdn);
        command.mutable_hostkey()->set_icport(target.ic_port);
        // A disk with a path is addressed by it; the id names only disks without one.
        if (!target.pdisk.path().empty()) {
            command.set_path(target.pdisk.path());
        } else {
            command.set_pdiskid(target.pdisk.pdiskid());
        }
        NSorvanBlobStorage::EDriveStatus drive_status{};
        // The field is written only when the option was given and its text names an enum value.
        // Otherwise it stays unset, and the initial value of drive_status never reaches the
        // request.
        if (status && NSorvanBlobStorage::EDriveStatus_Parse(*status, &drive_status)) {
            command.set_status(drive_status);
        }
        NSorvanBlobStorage::EDecommitStatus decommit{};
        if (decommit_status && NSorvanBlobStorage::EDecommitStatus_Parse(*decommit_status, &decommit)) {
            command.set_decommitstatus(decommit);
        }
    }
    return request;
}

// The selected PDisks in the order given; the first unknown id or node
// without a host name refuses the run.
std::vector<Target> select_targets(const ParsedArgs& args, const NSorvanBlobStorage::TBaseConfig& base) {
    const std::vector<PDiskIdArg> ids = parse_pdisk_id_args(args.get_string_list("pdisk_ids"));
    const auto pdisk_map = build_pdisk_map(base);
    const auto node_maps = build_node_fqdn_maps(base);
    std::vector<Target> targets;
    for (const auto& [node_id, pdisk_id] : ids) {
        const std::string id_text = "[" + std::to_string(node_id) + ":" + std::to_string(pdisk_id) + "]";
        // The range is tested on the wide values before they are narrowed to 32 bits. Unchecked,
        // 4294967297 would wrap to 1 and pick another disk. An id out of range is treated like an
        // unknown one.
        const bool in_range = node_id >= 0 && node_id <= UINT32_MAX && pdisk_id >= 0 && pdisk_id <= UINT32_MAX;
        const TPDisk* pdisk =
            in_range ? pdisk_map.find(PDiskId{std::uint32_t(node_id), std::uint32_t(pdisk_id)}) : nullptr;
        // The code below dereferences pdisk, so it relies on refuse_before_sending not returning.
        // The same holds for host further down.
        if (pdisk == nullptr) {
            refuse_before_sending(args, "Unknown pdisk id " + id_text);
        }
        // Gives a pair of host name and port, which become the address fields of the Target.
        const auto* host = node_maps.node_to_host.find(pdisk->nodeid());
        if (host == nullptr) {
            refuse_before_sending(args, "Can't determine FQDN for node id " + std::to_string(node_id));
        }
        targets.push_back({*pdisk, host->first, host->second});
    }
    return targets;
}

void do_(const ParsedArgs& args) {
    const auto base = fetch_base_config();
    const std::vector<Target> targets = select_targets(args, *base);

    // An absent --status compares unequal to the text, so decommit changes skip this check, as do
    // the other drive statuses.
    if (args.get_optional_string("status") == "BROKEN" &&
        !args.get_optional_bool("allow_working_disks").value_or(false)) {
        std::vector<WorkingDiskCandidate> candidates;
        for (const Target& target : targets) {
            candidates.push_back({get_pdisk_id(target.pdisk), target.fqdn, target.pdisk.path()});
        }
        // Judges all candidates in one call. The function that fetches a node's own PDisk info is
        // handed in as a pointer, and --unavail-as-offline decides how disks without a report
        // count.
        const WorkingDiskCheck check = check_working_disks(
            candidates, args.get_optional_bool("unavail_as_offline").value_or(false), &fetch_own_pdisk_info);
        if (!check.passed) {
            refuse_before_sending(args, check.error_text);
        }
    }

    const TConfigRequest request = create_request(args, targets);
    const TConfigResponse response = perform_request(request);
    report_request_result(args, request, response);
}

}  // namespace

}  // namespace vantel::cmd::pdisk_set

namespace vantel::cmd {

// Both functions have internal linkage, so this entry is the way by which other files reach them.
constinit const CommandUnit vantel_cmd_pdisk_set{
    .name = "vantel_cmd_pdisk_set",
    .description = "Set pdisk properties. It may impact respective vdisks",
    .add_options = &pdisk_set::add_options,
    .do_ = &pdisk_set::do_,
};

}  // namespace vantel::cmd
