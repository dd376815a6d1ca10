/*
 * Takes a change command's request from creation to the exit status of the run. A command builds
 * it with create_direct_request, sends it with perform_request and passes both messages to one of
 * the two report functions. These print first and end the process only on a refusal, so after a
 * success control returns to the caller.
 */
#include "lib/common/change_request.h"

#include <set>

#include "lib/arg_parser/process_exit.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/host_access_options.h"
#include "lib/common/status_output.h"

namespace vantel {

NSorvanBlobStorage::TConfigRequest create_direct_request(const ParsedArgs& args) {
    NSorvanBlobStorage::TConfigRequest request;
    request.set_rollback(is_dry_run(args));
    return request;
}

NSorvanBlobStorage::TConfigResponse perform_request(const NSorvanBlobStorage::TConfigRequest& request) {
    return invoke_bsc_request(request);
}

bool is_successful_response(const NSorvanBlobStorage::TConfigRequest& request,
                            const NSorvanBlobStorage::TConfigResponse& response) {
    return is_successful_bsc_response(request, response);
}

void report_request_result(const ParsedArgs& args, const NSorvanBlobStorage::TConfigRequest& request,
                           const NSorvanBlobStorage::TConfigResponse& response) {
    print_request_result(args, request, response);
    if (!is_successful_response(request, response)) {
        exit_process(1);
    }
}

void refuse_before_sending(const ParsedArgs& args, const std::string& reason) {
    // Printed before the exit, because exit_process does not return.
    print_status(args, false, reason);
    exit_process(1);
}

int fail_reason_exit_status(const NSorvanBlobStorage::TConfigResponse& response) {
    // A set folds repeated reasons, so two statuses with the same reason still count as one.
    std::set<int> reasons;
    for (const auto& status : response.status()) {
        reasons.insert(status.failreason());  // an unset reason reads as kGeneric (0)
    }
    if (reasons.size() != 1) {
        return 1;
    }
    // The offset keeps reason 0 apart from exit status 0, which means success, and from the plain
    // 1 above; kAlready is 9 and gives 109.
    return 100 + *reasons.begin();
}

void report_request_result_with_fail_reason(const ParsedArgs& args, const NSorvanBlobStorage::TConfigRequest& request,
                                            const NSorvanBlobStorage::TConfigResponse& response) {
    print_request_result(args, request, response);
    if (!is_successful_response(request, response)) {
        exit_process(fail_reason_exit_status(response));
    }
}

}  // namespace vantel
