/*
 * Checks how controller requests are built, when they may be repeated, how answers are judged and
 * what goes over the wire. The first tests work on plain messages. The BscChannelTest ones call
 * invoke_bsc_request against a fake transport, whose on_grpc and on_http callbacks answer or
 * throw, and then inspect the requests it recorded. The fixture resets the process-wide connection
 * parameters between tests, but a loop within a test has to reset what its own cases change.
 */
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

// Each row ties an option's name to the request flag it must set, so an option added to
// create_bsc_request needs a row here as well.
TEST(CreateBscRequest, FlagsFollowTheOptionsTheCommandDefines) {
    struct Case {
        const char* dest;
        // A pointer to the message's getter, which lets one loop check a different flag in each
        // round.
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
        // Together with the check of the row's own flag, a count of one shows that the option set
        // that flag and no other.
        EXPECT_EQ(set_count, 1);
        // The options only set flags; commands are left to the caller.
        EXPECT_EQ(set_request.command_size(), 0);

        ParsedArgs unset_args;
        // An option that is defined but off must act like one that is not defined. The dry_run
        // option is missing here, which create_bsc_request has to accept too.
        unset_args.set(c.dest, Value(false));
        EXPECT_FALSE((create_bsc_request(unset_args).*c.field)());
    }
}

TEST(CreateBscRequest, DryRunBecomesRollback) {
    ParsedArgs args;
    // With no options at all the request is a commit, not a dry run.
    EXPECT_FALSE(create_bsc_request(args).rollback());
    args.set("dry_run", Value(true));
    EXPECT_TRUE(create_bsc_request(args).rollback());
    // A command without the option never sets the field.
    EXPECT_FALSE(create_bsc_request(args).ignorevslotquotacheck());
}

// Within each of the two addresses the numbers all differ, so two swapped fields would show. The
// group id is 2^31 + 2, which does not fit a signed 32-bit integer, so a narrowing on the way
// would show as well.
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

// Expects the numbers of sample_vslot, so the two must be changed together. It is a template for
// the same reason as fill_vdisk_address: the commands are different types with equal address
// fields.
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
    // An option beyond dry_run is set to show that the wipe request starts from create_bsc_request
    // and keeps its flags.
    args.set("ignore_degraded_group_check", Value(true));

    const auto wipe = create_wipe_request(args, sample_vslot());
    EXPECT_TRUE(wipe.rollback());
    EXPECT_TRUE(wipe.ignoredegradedgroupschecks());
    ASSERT_EQ(wipe.command_size(), 1);
    ASSERT_TRUE(wipe.command(0).has_wipevdisk());
    expect_vdisk_address(wipe.command(0).wipevdisk());

    // Switching read-only off is a command too, so false must arrive in a request just as true
    // does.
    for (const bool value : {true, false}) {
        const auto readonly = create_readonly_request(args, sample_vslot(), value);
        ASSERT_EQ(readonly.command_size(), 1);
        ASSERT_TRUE(readonly.command(0).has_setvdiskreadonly());
        expect_vdisk_address(readonly.command(0).setvdiskreadonly());
        EXPECT_EQ(readonly.command(0).setvdiskreadonly().value(), value);
    }
}

// Success alone is enough, with or without Rollback. Without success, the request must have been
// sent with Rollback and the description must contain the phrase in lower case.
TEST(IsSuccessfulBscResponse, RollbackCountsOnlyWhenTheRequestAskedForIt) {
    const struct {
        bool rollback;
        bool success;
        const char* description;
        bool successful;
    } cases[] = {
        {false, true, "", true},
        {false, false, "", false},
        // A commit that the controller refused applied nothing, whatever its words.
        {false, false, "Error# transaction rollback", false},
        {false, false, "Error# group failed", false},
        {false, true, "Error# transaction rollback", true},
        {true, true, "", true},
        {true, false, "", false},
        // A dry run or trial that would have succeeded.
        {true, false, "transaction rollback", true},
        {true, false, "Error# transaction rollback", true},
        {true, false, "Error# group failed", false},
        {true, false, "Transaction Rollback", false},
    };
    for (const auto& c : cases) {
        // The cases have no names, so the trace spells out their inputs to tell which one failed.
        SCOPED_TRACE(std::string("rollback ") + (c.rollback ? "set" : "unset") + ", success " +
                     (c.success ? "true" : "false") + ", description \"" + c.description + "\"");
        TConfigRequest request;
        request.set_rollback(c.rollback);
        TConfigResponse response;
        response.set_success(c.success);
        response.set_errordescription(c.description);
        EXPECT_EQ(is_successful_bsc_response(request, response), c.successful);
    }
}

// A request is repeatable when it has Rollback, or when none of its commands changes anything. For
// the others the test also checks which listings the user is sent to.
TEST(BscRequestRepeat, OnlyReadsAndRollbacksAreRepeatable) {
    using Command = TConfigRequest::TCommand;
    const struct {
        const char* name;
        bool rollback;
        // Lambdas without captures convert to plain function pointers. Calling a mutable_ accessor
        // is enough to select the command's kind, even when no field inside it is set.
        std::vector<void (*)(Command&)> commands;
        bool safe;
        const char* check;  // the listing named when the answer is lost
    } cases[] = {
        {"snapshot read", true, {[](Command& c) { c.mutable_querybaseconfig(); }, [](Command& c) { c.mutable_readstoragepool(); }}, true, ""},
        {"reads without rollback", false, {[](Command& c) { c.mutable_querybaseconfig(); }, [](Command& c) { c.mutable_readsettings(); }}, true, ""},
        {"no commands", false, {}, true, ""},
        {"dry-run change", true, {[](Command& c) { c.mutable_wipevdisk(); }}, true, ""},
        {"drive status", false, {[](Command& c) { c.mutable_updatedrivestatus(); }}, false, "`vantel pdisk list`"},
        {"drive serial", false, {[](Command& c) { c.mutable_adddriveserial(); }}, false, "`vantel pdisk list`"},
        {"evict", false, {[](Command& c) { c.mutable_reassigngroupdisk(); }}, false, "`vantel vdisk list`"},
        {"pool", false, {[](Command& c) { c.mutable_definestoragepool(); }}, false, "`vantel pool list`"},
        {"decommit", false, {[](Command& c) { c.mutable_decommitgroups(); }}, false, "`vantel group list`"},
        {"settings", false, {[](Command& c) { c.mutable_updatesettings(); }}, false, "`vantel cluster get`"},
        // A read beside a change does not make it safe, and is not named.
        {"read and change", false, {[](Command& c) { c.mutable_readsettings(); }, [](Command& c) { c.mutable_updatesettings(); }}, false, "`vantel cluster get`"},
        // A steered move: each listing once, in the order of the commands.
        {"steered move",
         false,
         {[](Command& c) { c.mutable_updatedrivestatus(); }, [](Command& c) { c.mutable_reassigngroupdisk(); },
          [](Command& c) { c.mutable_updatedrivestatus(); }},
         false,
         "`vantel pdisk list` and `vantel vdisk list`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TConfigRequest request;
        request.set_rollback(c.rollback);
        for (const auto& add : c.commands) {
            // The commands are added in the order of the row, which is also the order expected of
            // the listings.
            add(*request.add_command());
        }
        const RequestRepeat repeat = bsc_request_repeat(request);
        EXPECT_EQ(repeat.safe, c.safe);
        // The check column matters only for requests that are sent once; for repeatable ones it is
        // left empty and not compared.
        if (!c.safe) {
            EXPECT_EQ(repeat.if_answer_lost, std::string("the request may have been applied; check with ") + c.check);
        }
    }
}

// Adds a sample request and answer to the fixture, for use over both gRPC and HTTP.
class BscChannelTest : public AccessTest {
protected:
    // Has Rollback and only reads, so it may be repeated after a lost answer. Tests that need a
    // commit build their own request.
    TConfigRequest sample_request() {
        TConfigRequest request;
        request.set_rollback(true);
        request.add_command()->mutable_querybaseconfig();
        return request;
    }

    // Fills both a text field and a repeated one, so the comparisons after a round trip have some
    // content to lose.
    TConfigResponse sample_response() {
        TConfigResponse response;
        response.set_errordescription("transaction rollback");
        response.add_status()->set_success(true);
        return response;
    }
};

// Follows one call both ways: the answer must come out of its envelope unchanged, and the recorded
// request must hold the domain, the token and the original request.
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
    // Protobuf messages have no equality operator, so their serialized bytes are compared.
    EXPECT_EQ(response.SerializeAsString(), sample_response().SerializeAsString());

    ASSERT_EQ(transport->grpc_requests.size(), 1u);
    EXPECT_EQ(transport->grpc_requests[0].method_path, "/NSorvanClient.TGRpcServer/BlobStorageConfig");
    NSorvanClient::TBlobStorageConfigRequest envelope;
    ASSERT_TRUE(envelope.ParseFromString(transport->grpc_requests[0].body));
    // The test does not set the domain; 1 is what the connection parameters hold after
    // use_endpoints.
    EXPECT_EQ(envelope.domain(), 1u);
    EXPECT_EQ(envelope.request().SerializeAsString(), sample_request().SerializeAsString());
    EXPECT_EQ(envelope.securitytoken(), "secret");
    // Without the http setting nothing may go over HTTP, not even as a fallback.
    EXPECT_TRUE(transport->http_requests.empty());
}

// An absent token and an empty one must stay distinguishable in the envelope.
TEST_F(BscChannelTest, GrpcEnvelopeTokenPresence) {
    use_endpoints({"127.0.0.1"});
    transport->on_grpc = [](const GrpcRequest&) {
        // The answer has a good status but no response inside, and the call still returns normally
        // with an empty one.
        NSorvanClient::TResponse response;
        response.set_status(1);
        return response.SerializeAsString();
    };
    // The first round has no token and expects no field; the second has an empty token and expects
    // the field to be present.
    for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
        connection_params().token = token;
        invoke_bsc_request(sample_request());
        NSorvanClient::TBlobStorageConfigRequest envelope;
        // The transport keeps the requests of both rounds, so the last one belongs to the current
        // round.
        ASSERT_TRUE(envelope.ParseFromString(transport->grpc_requests.back().body));
        EXPECT_EQ(envelope.has_securitytoken(), token.has_value());
    }
}

// A failure status is an answer, so the call must end at once with an error that quotes request
// and response but not the token.
TEST_F(BscChannelTest, FailureStatusIsQueryErrorWithoutTheToken) {
    // Two hosts are given so that a wrong retry would have somewhere to go and would show in the
    // call count.
    use_endpoints({"127.0.0.1", "127.0.0.2"});
    int calls = 0;
    transport->on_grpc = [&calls](const GrpcRequest&) {
        ++calls;
        NSorvanClient::TResponse response;
        response.set_status(128);
        response.set_errorreason("access denied");
        return response.SerializeAsString();
    };
    // The second round has no token and expects the same text, because the error path sets an
    // empty token either way.
    for (const std::optional<std::string>& token :
         {std::optional<std::string>("secret-token"), std::optional<std::string>()}) {
        connection_params().token = token;
        calls = 0;
        try {
            invoke_bsc_request(sample_request());
            // Without this line the test would pass when nothing is thrown.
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

// Over HTTP there is no envelope: the body is the request itself, the token moves to the
// Authorization header and the domain survives only inside the tablet id.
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
    // Copied into a map so that the order of the headers does not matter, while a missing or
    // additional header name still fails the comparison.
    const std::map<std::string, std::string> headers(request.headers.begin(), request.headers.end());
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"Authorization", "OAuth secret"},
                                                           {"Content-Type", "application/x-protobuf"},
                                                           {"Accept", "application/x-protobuf"}}));
    EXPECT_TRUE(transport->grpc_requests.empty());
}

TEST_F(BscChannelTest, HttpBodyThatIsNoResponseFails) {
    use_endpoints({"127.0.0.1"});
    connection_params().http = true;
    // Every byte has its top bit set, which in protobuf's number coding means that more bytes
    // follow. The first field tag therefore never ends and parsing fails.
    transport->on_http = [](const HttpRequest&) { return std::string("\xff\xff\xff", 3); };
    EXPECT_THROW(invoke_bsc_request(sample_request()), GeneralError);
}

// A commit whose answer was lost is not sent again; a snapshot read is.
TEST_F(BscChannelTest, LostAnswersRepeatOnlyWhatIsSafeToRepeat) {
    // Has no Rollback and one change, so it may be sent only once. Its drive status command is
    // what leads to `vantel pdisk list` in the expected message.
    TConfigRequest commit;
    commit.add_command()->mutable_updatedrivestatus()->set_pdiskid(1000);
    const struct {
        const char* name;
        bool http;
        bool snapshot_read;
        Delivery delivery;
        // A failure before anything was sent cannot have applied the commit, so even a commit is
        // tried 5 times then. Once it may have been sent, a commit stops after 1 attempt while a
        // read still gets all 5.
        std::size_t attempts;
        bool answer_lost;  // AnswerLostError rather than the plain ConnectionError
    } cases[] = {
        {"gRPC commit, answer lost", false, false, Delivery::maybe_sent, 1, true},
        {"HTTP commit, answer lost", true, false, Delivery::maybe_sent, 1, true},
        {"gRPC commit, refused", false, false, Delivery::not_sent, 5, false},
        {"HTTP commit, refused", true, false, Delivery::not_sent, 5, false},
        {"gRPC snapshot read, answer lost", false, true, Delivery::maybe_sent, 5, false},
        {"HTTP snapshot read, answer lost", true, true, Delivery::maybe_sent, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This call replaces the connection parameters as a whole, so quiet and http have to be
        // set after it.
        use_endpoints({"127.0.0.1", "127.0.0.2"});
        connection_params().quiet = true;
        connection_params().http = c.http;
        // Hosts marked bad in the case before must not influence the attempts counted in this one.
        clear_bad_hosts_for_tests();
        // The same transport serves all cases, so its records are emptied to count the attempts of
        // this case alone.
        transport->http_requests.clear();
        transport->grpc_requests.clear();
        // The return type is written out because the body only throws; it would otherwise be
        // deduced as void, which does not fit the callback's std::string.
        transport->on_http = [&c](const HttpRequest&) -> std::string {
            throw HttpTransportError("Read timed out. (read timeout=1)", c.delivery);
        };
        transport->on_grpc = [&c](const GrpcRequest&) -> std::string {
            throw GrpcCallError("Socket closed", c.delivery);
        };
        try {
            invoke_bsc_request(c.snapshot_read ? sample_request() : commit);
            ADD_FAILURE() << "no ConnectionError";
        } catch (const AnswerLostError& error) {
            // Fails when an error about a lost answer is raised for a request that is safe to
            // repeat or was never sent.
            EXPECT_TRUE(c.answer_lost) << error.what();
            // The transport's own words, not the summary of the WARNING line.
            EXPECT_THAT(error.what(), ::testing::StartsWith("No answer from host 127.0.0."));
            // The expected start stops before the last digit of the host, so either of the two
            // endpoints may be the one that was asked. The end must hold the failure's own text,
            // then the advice.
            EXPECT_THAT(error.what(), ::testing::EndsWith(std::string(": ") +
                                                          (c.http ? "Read timed out. (read timeout=1)" : "Socket closed") +
                                                          "; the request may have been applied; check with "
                                                          "`vantel pdisk list`"));
        } catch (const ConnectionError& error) {
            // Errors about a lost answer are caught above, so this branch sees the remaining
            // connection errors, raised after the attempts are used up.
            EXPECT_FALSE(c.answer_lost);
            EXPECT_STREQ(error.what(), "Can't connect to specified addresses");
        }
        // Counts only the transport that the case uses.
        EXPECT_EQ(c.http ? transport->http_requests.size() : transport->grpc_requests.size(), c.attempts);
        if (c.http) {
            // A commit gets a connection of its own, which nothing reuses.
            for (const HttpRequest& request : transport->http_requests) {
                // Checked for each recorded request, so all 5 attempts of a refused commit are
                // covered, not just the first.
                EXPECT_EQ(request.fresh_connection, !c.snapshot_read);
            }
        }
    }
}

TEST(BscTabletId, DerivedFromDomain) {
    // 1 shifted left by 56 bits is 72057594037927936, and setting 4097 in the low bits gives
    // 72057594037932033. The same number appears in the URL that the HTTP test expects.
    EXPECT_EQ(bsc_tablet_id(1), 72057594037932033ull);
}

}  // namespace
}  // namespace vantel
