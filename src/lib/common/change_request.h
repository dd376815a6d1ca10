#pragma once

// The pattern every change command follows: build one controller request,
// send it, decide success, report, and set the exit status.

#include <string>

#include "lib/arg_parser/parsed_args.h"
#include "lib/common/status_output.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

// A request built directly: Rollback from --dry-run and no check flags.
NSorvanBlobStorage::TConfigRequest create_direct_request(const ParsedArgs& args);

// Sends the request to the controller.
NSorvanBlobStorage::TConfigResponse perform_request(const NSorvanBlobStorage::TConfigRequest& request);

// Success, or a dry run that the controller would have accepted.
bool is_successful_response(const NSorvanBlobStorage::TConfigRequest& request,
                            const NSorvanBlobStorage::TConfigResponse& response);

// Prints the outcome of the request; ends the run with status 1 when the
// controller refused it.
void report_request_result(const ParsedArgs& args, const NSorvanBlobStorage::TConfigRequest& request,
                           const NSorvanBlobStorage::TConfigResponse& response);

// A check made before sending failed: prints the reason as the error status
// (unless --quiet) and ends the run with status 1.
[[noreturn]] void refuse_before_sending(const ParsedArgs& args, const std::string& reason);

// 100 plus the fail reason shared by every status of a refused response
// (a status without a reason counts as kGeneric); 1 without statuses or
// with several reasons.
int fail_reason_exit_status(const NSorvanBlobStorage::TConfigResponse& response);

// Prints the outcome of the request; a refused request ends the run with
// fail_reason_exit_status, so that scripts can tell the controller's reason.
void report_request_result_with_fail_reason(const ParsedArgs& args, const NSorvanBlobStorage::TConfigRequest& request,
                                            const NSorvanBlobStorage::TConfigResponse& response);

}  // namespace vantel
