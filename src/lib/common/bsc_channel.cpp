/*
 * Builds requests for the storage controller from a command's options, sends them over gRPC or
 * HTTP and judges the answers. The create functions fill in the check flags and, where needed, one
 * command; invoke_bsc_request then picks the way from the process-wide connection parameters. Both
 * ways ask bsc_request_repeat whether a failed attempt may be repeated. A refusal inside the
 * controller's response does not throw, so callers pass request and response to
 * is_successful_bsc_response.
 */
#include "lib/common/bsc_channel.h"

#include <algorithm>
#include <string>
#include <vector>

#include "lib/commands/errors.h"
#include "lib/common/connection_params.h"
#include "lib/common/host_access_options.h"
#include "lib/transport/fetch.h"
#include "lib/transport/grpc_invoke.h"
#include "lib/common/message_text.h"
#include "proto/client.pb.h"

namespace vantel {

namespace {

using NSorvanBlobStorage::TBaseConfig;
using NSorvanBlobStorage::TConfigRequest;
using NSorvanBlobStorage::TConfigResponse;

// The contains check comes first because a command defines only some of these options. An option
// that is undefined or has no value counts as off.
bool option_set(const ParsedArgs& args, const char* dest) {
    return args.contains(dest) && args.get_optional_bool(dest).value_or(false);
}

// A template because the wipe and read-only commands are separate message types with the same two
// address fields. The VSlot's place (node, PDisk, slot) and the VDisk's identity (group,
// generation, ring, domain, index) are both filled in; the fail realm index becomes the ring and
// the fail domain index the domain.
template <class Command>
void fill_vdisk_address(Command& command, const TBaseConfig::TVSlot& vslot) {
    auto* vslot_id = command.mutable_vslotid();
    vslot_id->set_nodeid(vslot.vslotid().nodeid());
    vslot_id->set_pdiskid(vslot.vslotid().pdiskid());
    vslot_id->set_vslotid(vslot.vslotid().vslotid());
    auto* vdisk_id = command.mutable_vdiskid();
    vdisk_id->set_groupid(vslot.groupid());
    vdisk_id->set_groupgeneration(vslot.groupgeneration());
    vdisk_id->set_ring(vslot.failrealmidx());
    vdisk_id->set_domain(vslot.faildomainidx());
    vdisk_id->set_vdisk(vslot.vdiskidx());
}

// The listing in which an operator sees the effect of a command.
const char* listing_of(const TConfigRequest::TCommand& command) {
    // A command kind without a case of its own gets the general cluster listing. Reads end up
    // there too, but bsc_request_repeat leaves them out.
    switch (command.Command_case()) {
        case TConfigRequest::TCommand::kUpdateDriveStatus:
        case TConfigRequest::TCommand::kAddDriveSerial:
        case TConfigRequest::TCommand::kRemoveDriveSerial:
        case TConfigRequest::TCommand::kMigrateToSerial:
        case TConfigRequest::TCommand::kForgetDriveSerial:
        case TConfigRequest::TCommand::kSetPDiskSpaceMarginPromille:
        case TConfigRequest::TCommand::kRestartPDisk:
            return "`vantel pdisk list`";
        case TConfigRequest::TCommand::kReassignGroupDisk:
        case TConfigRequest::TCommand::kWipeVDisk:
        case TConfigRequest::TCommand::kSetVDiskReadOnly:
        case TConfigRequest::TCommand::kDropDonorDisk:
        case TConfigRequest::TCommand::kSanitizeGroup:
            return "`vantel vdisk list`";
        case TConfigRequest::TCommand::kDefineStoragePool:
        case TConfigRequest::TCommand::kDeleteStoragePool:
            return "`vantel pool list`";
        case TConfigRequest::TCommand::kAllocateVirtualGroup:
        case TConfigRequest::TCommand::kDecommitGroups:
        case TConfigRequest::TCommand::kCancelVirtualGroup:
        case TConfigRequest::TCommand::kMoveGroups:
            return "`vantel group list`";
        case TConfigRequest::TCommand::kUpdateSettings:
        case TConfigRequest::TCommand::kEnableSelfHeal:
        case TConfigRequest::TCommand::kEnableDonorMode:
        case TConfigRequest::TCommand::kSetScrubPeriodicity:
            return "`vantel cluster get`";
        default:
            return "`vantel cluster list`";
    }
}

// A command kind not named here counts as a change, which errs on the side of not sending it
// twice.
bool only_reads(const TConfigRequest::TCommand& command) {
    return command.has_querybaseconfig() || command.has_readstoragepool() || command.has_readsettings();
}

void invoke_over_http(const TConfigRequest& request, const ConnectionParams& params, TConfigResponse& response) {
    FetchOptions options;
    // The controller is addressed by its tablet id in the query string, while the request itself
    // travels as the POST body.
    options.params = {{"TabletID", std::to_string(bsc_tablet_id(params.domain))}, {"exec", "1"}};
    options.method = "POST";
    options.data = request.SerializeAsString();
    options.content_type = "application/x-protobuf";
    options.accept = "application/x-protobuf";
    options.repeat = bsc_request_repeat(request);
    const std::string body = fetch_raw("tablets/app", options);
    // A body that is no valid message becomes an error here, so the caller never gets a
    // half-parsed response.
    if (!response.ParseFromString(body)) {
        throw GeneralError("Failed to parse blob storage controller response");
    }
}

void invoke_over_grpc(const TConfigRequest& request, const ConnectionParams& params,
                      NSorvanClient::TResponse& response) {
    NSorvanClient::TBlobStorageConfigRequest envelope;
    envelope.set_domain(static_cast<std::uint32_t>(params.domain));
    *envelope.mutable_request() = request;
    // An absent token leaves the field out, while an empty one is still sent as an empty field.
    if (params.token) {
        envelope.set_securitytoken(*params.token);
    }
    invoke_grpc("BlobStorageConfig", envelope, response, bsc_request_repeat(request));
    if (response.status() != 1) {
        // A failure status is the controller's answer: no retry, no token.
        envelope.set_securitytoken("");
        // The message quotes the whole envelope, so the token has to be emptied before this point.
        // The field stays present and prints as SecurityToken: "".
        throw QueryError("Failed to gRPC-query blob storage controller; request: " + one_line_text(envelope) +
                         "; response: " + one_line_text(response));
    }
}

}  // namespace

RequestRepeat bsc_request_repeat(const TConfigRequest& request) {
    // all_of is true for an empty range, so a request without commands is repeatable as well.
    if (request.rollback() || std::all_of(request.command().begin(), request.command().end(), only_reads)) {
        return repeatable();
    }
    std::vector<std::string> listings;
    for (const auto& command : request.command()) {
        // A read beside a change adds no listing, and a listing already noted is not added again.
        // The order is that of the commands.
        if (const std::string listing = listing_of(command);
            !only_reads(command) && std::find(listings.begin(), listings.end(), listing) == listings.end()) {
            listings.push_back(listing);
        }
    }
    std::string check;
    for (const std::string& listing : listings) {
        // Commands on a drive status, a group disk and a drive status again give "`vantel pdisk
        // list` and `vantel vdisk list`".
        check += (check.empty() ? "" : " and ") + listing;
    }
    // The text is not empty here: a request made only of reads has returned above, so at least one
    // change has named its listing.
    return sent_once(check);
}

// Rollback is set in either case, but the check flags only when their option is on; the others
// stay untouched in the message. The result has no commands yet, and the caller adds them.
TConfigRequest create_bsc_request(const ParsedArgs& args) {
    TConfigRequest request;
    request.set_rollback(is_dry_run(args));
    if (option_set(args, "allow_unusable_pdisks")) {
        request.set_allowunusabledisks(true);
    }
    if (option_set(args, "ignore_degraded_group_check")) {
        request.set_ignoredegradedgroupschecks(true);
    }
    if (option_set(args, "ignore_disintegrated_group_check")) {
        request.set_ignoredisintegratedgroupschecks(true);
    }
    if (option_set(args, "ignore_failure_model_group_check")) {
        request.set_ignoregroupfailmodelchecks(true);
    }
    if (option_set(args, "ignore_vslot_quotas")) {
        request.set_ignorevslotquotacheck(true);
    }
    if (option_set(args, "move_only_to_operational_pdisks")) {
        request.set_settleonlyonoperationaldisks(true);
    }
    return request;
}

TConfigRequest create_wipe_request(const ParsedArgs& args, const TBaseConfig::TVSlot& vslot) {
    TConfigRequest request = create_bsc_request(args);
    fill_vdisk_address(*request.add_command()->mutable_wipevdisk(), vslot);
    return request;
}

TConfigRequest create_readonly_request(const ParsedArgs& args, const TBaseConfig::TVSlot& vslot, bool value) {
    TConfigRequest request = create_bsc_request(args);
    auto& command = *request.add_command()->mutable_setvdiskreadonly();
    fill_vdisk_address(command, vslot);
    command.set_value(value);
    return request;
}

// Chooses HTTP or gRPC by the connection parameters. Errors of either way pass through to the
// caller.
TConfigResponse invoke_bsc_request(const TConfigRequest& request) {
    const ConnectionParams& params = connection_params();
    if (params.http) {
        TConfigResponse response;
        invoke_over_http(request, params, response);
        return response;
    }
    NSorvanClient::TResponse envelope;
    invoke_over_grpc(request, params, envelope);
    // The envelope is local, so the response is moved out rather than copied. If the envelope
    // holds none, mutable_ creates an empty one and the caller gets that.
    return std::move(*envelope.mutable_blobstorageconfigresponse());
}

TConfigResponse& invoke_bsc_request(const TConfigRequest& request, google::protobuf::Arena& arena) {
    const ConnectionParams& params = connection_params();
    if (params.http) {
        auto& response = *google::protobuf::Arena::CreateMessage<TConfigResponse>(&arena);
        invoke_over_http(request, params, response);
        return response;
    }
    // The whole envelope is placed on the arena because the returned response is a part of it. The
    // reference is valid only until the arena is reset or destroyed.
    auto& envelope = *google::protobuf::Arena::CreateMessage<NSorvanClient::TResponse>(&arena);
    invoke_over_grpc(request, params, envelope);
    return *envelope.mutable_blobstorageconfigresponse();
}

TConfigResponse invoke_wipe_request(const TConfigRequest& request) {
    return invoke_bsc_request(request);
}

// A request sent with Rollback can come back without success even though its commands passed; the
// description then tells. The search is for a substring and heeds case, so "Error# transaction
// rollback" matches and "Transaction Rollback" does not.
bool is_successful_bsc_response(const TConfigRequest& request, const TConfigResponse& response) {
    return response.success() ||
           (request.rollback() && response.errordescription().find("transaction rollback") != std::string::npos);
}

}  // namespace vantel
