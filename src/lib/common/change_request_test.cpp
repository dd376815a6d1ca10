/*
 * Checks the parts of the change request flow that need no controller: the exit status drawn from
 * a refused response, the flags of a fresh request and the failure text. Responses are built by
 * hand, so nothing is sent.
 */
#include "lib/common/change_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantel {
namespace {

using NSorvanBlobStorage::TConfigResponse;
using Reason = TConfigResponse::TStatus::EFailReason;

// Each entry adds one status; std::nullopt leaves the reason field unset, which is a different
// message from one with kGeneric set, though both must give the same exit status.
TConfigResponse refused_with(const std::vector<std::optional<Reason>>& reasons) {
    TConfigResponse response;
    response.set_success(false);
    response.set_errordescription("refused");
    for (const auto& reason : reasons) {
        auto& status = *response.add_status();
        if (reason) {
            status.set_failreason(*reason);
        }
    }
    return response;
}

// The table covers one reason, the same reason twice, kGeneric mixed with an unset reason, two
// different reasons and no status; the last two fall back to 1.
TEST(FailReasonExitStatusTest, NamesTheSingleCommonReason) {
    struct Case {
        std::vector<std::optional<Reason>> reasons;
        int exit_status;
    };
    const std::vector<Case> cases = {
        {{TConfigResponse::TStatus::kAlready}, 109},
        {{TConfigResponse::TStatus::kGeneric}, 100},
        {{std::nullopt}, 100},  // no reason reads as kGeneric
        {{TConfigResponse::TStatus::kGroupNotFound}, 111},
        {{TConfigResponse::TStatus::kHostNotFound, TConfigResponse::TStatus::kHostNotFound}, 101},
        {{TConfigResponse::TStatus::kGeneric, std::nullopt}, 100},
        {{TConfigResponse::TStatus::kPDiskNotFound, TConfigResponse::TStatus::kAlready}, 1},
        {{}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fail_reason_exit_status(refused_with(c.reasons)), c.exit_status)
            << refused_with(c.reasons).ShortDebugString();
    }
}

TEST(ChangeRequestTest, DirectRequestCarriesOnlyRollback) {
    ParsedArgs args;
    args.set("dry_run", Value(true));
    // These two options are set so that the checks below prove they do not leak into the request.
    args.set("ignore_degraded_group_check", Value(true));
    args.set("allow_unusable_pdisks", Value(true));
    const auto request = create_direct_request(args);
    EXPECT_TRUE(request.rollback());
    EXPECT_FALSE(request.ignoredegradedgroupschecks());
    EXPECT_FALSE(request.allowunusabledisks());
    EXPECT_EQ(request.command_size(), 0);

    // Without the dry_run argument the request must be a real change, not a rollback.
    EXPECT_FALSE(create_direct_request(ParsedArgs{}).rollback());
}

TEST(ChangeRequestTest, FailureTextHoldsRequestAndResponseEachFollowedByABlankLine) {
    NSorvanBlobStorage::TConfigRequest request;
    request.add_command()->mutable_removedriveserial()->set_serial("S1");
    TConfigResponse response;
    response.set_errordescription("gone");
    // The comparison is exact, including the space after the first colon and the empty line that
    // closes each message.
    EXPECT_EQ(request_failure_text(request, response),
              "Request has failed: \n"
              "Command {\n  RemoveDriveSerial {\n    Serial: \"S1\"\n  }\n}\n"
              "\n"
              "ErrorDescription: \"gone\"\n"
              "\n");
}

}  // namespace
}  // namespace vantel
