#include "lib/common/bsc_channel.h"

#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/commands/errors.h"
#include "lib/common/access_test_support.h"
#include "proto/client.pb.h"

namespace vantel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::AccessTest;
using NSorvanBlobStorage::TConfigRequest;
using NSorvanBlobStorage::TConfigResponse;

TEST(CreateBscRequest, FlagsFollowTheOptionsTheCommandDefines) {
    struct Case {
        const char* dest;
        bool (TConfigRequest::*field)() const;
    };
    const Case cases[] = {
        {"allow_unusable_pdisks", &TConfigRequest::allowunusabledisks},
        {"ignore_degraded_group_check", &TConfigRequest::ignoredegradedgroupschecks},
        {"ignore_disintegrated_group_check", &TConfigRequest::ignoredisintegratedgroupschecks},
        {"ignore_failure_model_group_check", &TConfigRequest::ignoregroupfailmodelchecks},
        {"ignore_vslot_quotas", &TConfigRequest::ignorevslotquotacheck},
        {"move_only_to_operational_pdisks", &TConfigRequest::settleonlyonoperationaldisks},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        ParsedArgs set_args;
        set_args.set("dry_run", Value(false));
        set_args.set(c.dest, Value(true));
        const TConfigRequest set_request = create_bsc_request(set_args);
        EXPECT_TRUE((set_request.*c.field)());
        // No other flag is touched.
        int set_count = 0;
        for (const auto& other : cases) {
            set_count += (set_request.*other.field)() ? 1 : 0;
        }
        EXPECT_EQ(set_count, 1);
        EXPECT_EQ(set_request.command_size(), 0);

        ParsedArgs unset_args;
        unset_args.set(c.dest, Value(false));
        EXPECT_FALSE((create_bsc_request(unset_args).*c.field)());
    }
}

TEST(CreateBscRequest, DryRunBecomesRollback) {
    ParsedArgs args;
    EXPECT_FALSE(create_bsc_request(args).rollback());
    args.set("dry_run", Value(true));
    EXPECT_TRUE(create_bsc_request(args).rollback());
    // A command without the option never sets the field.
    EXPECT_FALSE(create_bsc_request(args).ignorevslotquotacheck());
}

NSorvanBlobStorage::TBaseConfig::TVSlot sample_vslot() {
    NSorvanBlobStorage::TBaseConfig::TVSlot vslot;
    vslot.mutable_vslotid()->set_nodeid(1);
    vslot.mutable_vslotid()->set_pdiskid(1000);
    vslot.mutable_vslotid()->set_vslotid(1002);
    vslot.set_groupid(2147483650u);
    vslot.set_groupgeneration(4);
    vslot.set_failrealmidx(1);
    vslot.set_faildomainidx(2);
    vslot.set_vdiskidx(3);
    return vslot;
}

template <class Command>
void expect_vdisk_address(const Command& command) {
    EXPECT_EQ(command.vslotid().nodeid(), 1u);
    EXPECT_EQ(command.vslotid().pdiskid(), 1000u);
    EXPECT_EQ(command.vslotid().vslotid(), 1002u);
    EXPECT_EQ(command.vdiskid().groupid(), 2147483650u);
    EXPECT_EQ(command.vdiskid().groupgeneration(), 4u);
    EXPECT_EQ(command.vdiskid().ring(), 1u);
    EXPECT_EQ(command.vdiskid().domain(), 2u);
    EXPECT_EQ(command.vdiskid().vdisk(), 3u);
}

TEST(CreateBscRequest, WipeAndReadOnlyCommandsAddressTheVSlot) {
    ParsedArgs args;
    args.set("dry_run", Value(true));
    args.set("ignore_degraded_group_check", Value(true));

    const auto wipe = create_wipe_request(args, sample_vslot());
    EXPECT_TRUE(wipe.rollback());
    EXPECT_TRUE(wipe.ignoredegradedgroupschecks());
    ASSERT_EQ(wipe.command_size(), 1);
    ASSERT_TRUE(wipe.command(0).has_wipevdisk());
    expect_vdisk_address(wipe.command(0).wipevdisk());

    for (const bool value : {true, false}) {
        const auto readonly = create_readonly_request(args, sample_vslot(), value);
        ASSERT_EQ(readonly.command_size(), 1);
        ASSERT_TRUE(readonly.command(0).has_setvdiskreadonly());
        expect_vdisk_address(readonly.command(0).setvdiskreadonly());
        EXPECT_EQ(readonly.command(0).setvdiskreadonly().value(), value);
    }
}

TEST(IsSuccessfulBscResponse, SuccessOrRolledBack) {
    TConfigResponse response;
    EXPECT_FALSE(is_successful_bsc_response(response));
    response.set_errordescription("Error# transaction rollback");
    EXPECT_TRUE(is_successful_bsc_response(response));
    response.set_errordescription("Error# group failed");
    EXPECT_FALSE(is_successful_bsc_response(response));
    response.set_success(true);
    EXPECT_TRUE(is_successful_bsc_response(response));
}

class BscChannelTest : public AccessTest {
protected:
    TConfigRequest sample_request() {
        TConfigRequest request;
        request.set_rollback(true);
        request.add_command()->mutable_querybaseconfig();
        return request;
    }

    TConfigResponse sample_response() {
        TConfigResponse response;
        response.set_errordescription("transaction rollback");
        response.add_status()->set_success(true);
        return response;
    }
};

TEST_F(BscChannelTest, GrpcWrapsTheRequestInAnEnvelope) {
    use_endpoints({"127.0.0.1"});
    connection_params().token = "secret";
    transport->on_grpc = [this](const GrpcRequest&) {
        NSorvanClient::TResponse response;
        response.set_status(1);
        *response.mutable_blobstorageconfigresponse() = sample_response();
        return response.SerializeAsString();
    };
    const auto response = invoke_bsc_request(sample_request());
    EXPECT_EQ(response.SerializeAsString(), sample_response().SerializeAsString());

    ASSERT_EQ(transport->grpc_requests.size(), 1u);
    EXPECT_EQ(transport->grpc_requests[0].method_path, "/NSorvanClient.TGRpcServer/BlobStorageConfig");
    NSorvanClient::TBlobStorageConfigRequest envelope;
    ASSERT_TRUE(envelope.ParseFromString(transport->grpc_requests[0].body));
    EXPECT_EQ(envelope.domain(), 1u);
    EXPECT_EQ(envelope.request().SerializeAsString(), sample_request().SerializeAsString());
    EXPECT_EQ(envelope.securitytoken(), "secret");
    EXPECT_TRUE(transport->http_requests.empty());
}

TEST_F(BscChannelTest, GrpcEnvelopeTokenPresence) {
    use_endpoints({"127.0.0.1"});
    transport->on_grpc = [](const GrpcRequest&) {
        NSorvanClient::TResponse response;
        response.set_status(1);
        return response.SerializeAsString();
    };
    for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        connection_params().token = token;
        invoke_bsc_request(sample_request());
        NSorvanClient::TBlobStorageConfigRequest envelope;
        ASSERT_TRUE(envelope.ParseFromString(transport->grpc_requests.back().body));
        EXPECT_EQ(envelope.has_securitytoken(), token.has_value());
    }
}

TEST_F(BscChannelTest, FailureStatusIsQueryErrorWithoutTheToken) {
    use_endpoints({"127.0.0.1", "127.0.0.2"});
    int calls = 0;
    transport->on_grpc = [&calls](const GrpcRequest&) {
        ++calls;
        NSorvanClient::TResponse response;
        response.set_status(128);
        response.set_errorreason("access denied");
        return response.SerializeAsString();
    };
    for (const std::optional<std::string>& token :
         {std::optional<std::string>("secret-token"), std::optional<std::string>()}) {
        connection_params().token = token;
        calls = 0;
        try {
            invoke_bsc_request(sample_request());
            ADD_FAILURE() << "no QueryError";
        } catch (const QueryError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Failed to gRPC-query blob storage controller; request: Domain: 1 Request { Command { "
                      "QueryBaseConfig { } } Rollback: true } SecurityToken: \"\"; response: Status: 128 "
                      "ErrorReason: \"access denied\"");
            EXPECT_THAT(error.what(), Not(HasSubstr("secret-token")));
        }
        EXPECT_EQ(calls, 1);  // a failure status is not retried
    }
}

TEST_F(BscChannelTest, HttpPostsTheBareRequest) {
    use_endpoints({"127.0.0.1"});
    auto& params = connection_params();
    params.http = true;
    params.token = "secret";
    transport->on_http = [this](const HttpRequest&) { return sample_response().SerializeAsString(); };
    const auto response = invoke_bsc_request(sample_request());
    EXPECT_EQ(response.SerializeAsString(), sample_response().SerializeAsString());

    ASSERT_EQ(transport->http_requests.size(), 1u);
    const HttpRequest& request = transport->http_requests[0];
    EXPECT_EQ(request.url, "http://127.0.0.1:8765/tablets/app?TabletID=72057594037932033&exec=1");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, sample_request().SerializeAsString());
    const std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Authorization", "OAuth secret"},
                                                           {"Content-Type", "application/x-protobuf"},
                                                           {"Accept", "application/x-protobuf"}}));
    EXPECT_TRUE(transport->grpc_requests.empty());
}

TEST_F(BscChannelTest, HttpBodyThatIsNoResponseFails) {
    use_endpoints({"127.0.0.1"});
    connection_params().http = true;
    transport->on_http = [](const HttpRequest&) { return std::string("\xff\xff\xff", 3); };
    EXPECT_THROW(invoke_bsc_request(sample_request()), GeneralError);
}

TEST(BscTabletId, DerivedFromDomain) {
    EXPECT_EQ(bsc_tablet_id(1), 72057594037932033ull);
}

}  // namespace
}  // namespace vantel
