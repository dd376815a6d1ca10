// pdisk add-by-serial and remove-by-serial against the simulated cluster:
// the request, and exit statuses that name the controller's reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/change_support.h"

namespace vantel::testing {
namespace {

// Adds and removes drives by serial number and checks the single command that is sent, the exit
// status, and the Device record that results. Unlike pdisk set, these commands leave validation to
// the controller, so a refusal comes back as a response whose reason becomes the exit status. Only
// input that cannot be turned into a request fails earlier, with exit 1. find_device looks up the
// drive in the cluster state after a run, and expect_plain_request checks that no check was
// switched off. Tests clear the request log between runs so that their counts cover one run.
class SerialTest : public ChangeTest {
protected:
    // Gives a null JSON value when no device has the serial, so callers test is_null() before they
    // read fields. The state is held in a local so that it outlives the loop over its devices.
    static nlohmann::json find_device(const std::string& serial) {
        const nlohmann::json now = state();
        for (const auto& device : now["base_config"]["Device"]) {
            if (device.value("SerialNumber", "") == serial) {
                return device;
            }
        }
        return nullptr;
    }

    // Leaves rollback out on purpose, because dry runs and real runs share this helper and check
    // that flag themselves.
    static void expect_plain_request(const TConfigRequest& request) {
        EXPECT_EQ(request.command_size(), 1);
        EXPECT_FALSE(request.allowunusabledisks());
        EXPECT_FALSE(request.ignoredegradedgroupschecks());
        EXPECT_FALSE(request.ignoredisintegratedgroupschecks());
        EXPECT_FALSE(request.ignoregroupfailmodelchecks());
        EXPECT_FALSE(request.ignorevslotquotacheck());
        EXPECT_FALSE(request.settleonlyonoperationaldisks());
    }
};

TEST_F(SerialTest, AddSendsTheSerialWithDefaultsAndTheDriveBelongsToTheBox) {
    const auto result = run({"pdisk", "add-by-serial", "--serial", "SN-NEW-1", "--box", "1", "--kind", "0"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    // Nothing is read first: the controller validates everything.
    EXPECT_EQ(snapshot_reads(*sim), 0);
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    expect_plain_request(requests[0]);
    EXPECT_FALSE(requests[0].rollback());
    ASSERT_TRUE(requests[0].command(0).has_adddriveserial());
    const auto& command = requests[0].command(0).adddriveserial();
    EXPECT_EQ(command.serial(), "SN-NEW-1");
    EXPECT_EQ(command.boxid(), 1u);
    EXPECT_EQ(command.kind(), 0u);
    // Leaving out --pdisk-type is sent as the unknown type and is not an error.
    EXPECT_EQ(command.pdisktype(), NSorvanBlobStorage::UNKNOWN_TYPE);
    EXPECT_FALSE(command.has_pdiskconfig());

    const auto device = find_device("SN-NEW-1");
    // Has to stop the test on a null value, since the fields are read right after.
    ASSERT_FALSE(device.is_null());
    EXPECT_EQ(number(device["BoxId"]), 1u);
    EXPECT_EQ(device["LifeStage"], "ADDED_BY_VANTEL");
}

// The config option is protobuf text that the tool parses into the message. ChunkSize 134217728 is
// 128 * 1024 * 1024 and must arrive unchanged.
TEST_F(SerialTest, AddCarriesKindTypeAndParsedConfig) {
    const auto result = run({"pdisk", "add-by-serial", "--serial", "SN-NEW-2", "--box", "1", "--kind", "7",
                             "--pdisk-type", "NVME", "--pdisk-config", "ExpectedSlotCount: 4 ChunkSize: 134217728"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    const auto& command = requests[0].command(0).adddriveserial();
    EXPECT_EQ(command.kind(), 7u);
    EXPECT_EQ(command.pdisktype(), NSorvanBlobStorage::NVME);
    ASSERT_TRUE(command.has_pdiskconfig());
    EXPECT_EQ(command.pdiskconfig().expectedslotcount(), 4u);
    EXPECT_EQ(command.pdiskconfig().chunksize(), 134217728u);

    // An empty config text is no config.
    sim->clear_request_log();
    const auto empty = run({"pdisk", "add-by-serial", "--serial", "SN-NEW-3", "--box", "1", "--pdisk-config", ""});
    ASSERT_EQ(empty.exit_status, 0) << empty.stderr_text;
    ASSERT_EQ(change_requests(*sim).size(), 1u);
    // has_pdiskconfig() tells an absent config from an empty one, which reading its fields could
    // not do.
    EXPECT_FALSE(change_requests(*sim)[0].command(0).adddriveserial().has_pdiskconfig());
}

// Covers an unknown config field, a value of the wrong type, and negative numbers for options that
// are sent unsigned.
TEST_F(SerialTest, InvalidInputIsRefusedBeforeSending) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--pdisk-config", "NoSuchField: 1"},
          std::vector<std::string>{"--pdisk-config", "ChunkSize: \"x\""}, std::vector<std::string>{"--box", "-1"},
          std::vector<std::string>{"--kind", "-3"}}) {
        sim->clear_request_log();
        std::vector<std::string> args = {"pdisk", "add-by-serial", "--serial", "SN-BAD"};
        // The box case brings its own bad value. The others get a valid box, so the option under
        // test is the only thing wrong.
        if (extra[0] != "--box") {
            args.insert(args.end(), {"--box", "1"});
        }
        args.insert(args.end(), extra.begin(), extra.end());
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 1) << extra[1];
        EXPECT_TRUE(result.stderr_text.starts_with("Unexpected Error: ")) << result.stderr_text;
        // Checks the whole log and not just change requests, so reads are ruled out as well.
        EXPECT_TRUE(sim->request_log().empty()) << extra[1];
    }
    EXPECT_TRUE(find_device("SN-BAD").is_null());
}

TEST_F(SerialTest, RefusalExitsWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        int exit_status;
    };
    // These statuses start at 100, which keeps them apart from the exit 1 used for bad input and
    // query errors.
    const std::vector<Case> cases = {
        // The serial of an existing PDisk: kAlready.
        {{"pdisk", "add-by-serial", "--serial", "SN-1-1", "--box", "1"}, 109},
        // No such drive: kPDiskNotFound.
        {{"pdisk", "remove-by-serial", "--serial", "SN-NOPE"}, 102},
        // A PDisk that still holds VSlots: kGeneric.
        {{"pdisk", "remove-by-serial", "--serial", "SN-1-1"}, 100},
    };
    for (const Case& c : cases) {
        // Each case can be repeated in four forms because a refused request changes nothing, so
        // the same reason comes back every time.
        for (const std::string form : {"pretty", "json", "verbose", "quiet"}) {
            std::vector<std::string> args = c.args;
            if (form == "json") {
                args.insert(args.end(), {"--format", "json"});
            } else if (form != "pretty") {
                // --verbose and --quiet are global and go before the command words, while --format
                // follows them.
                args.insert(args.begin(), "--" + form);
            }
            const auto result = run(args);
            const std::string name = c.args[1] + " " + c.args[3] + " " + form;
            // The output form must not affect the exit status, so scripts can rely on it even
            // without --verbose.
            EXPECT_EQ(result.exit_status, c.exit_status) << name << ": " << result.stderr_text;
            if (form == "json") {
                EXPECT_EQ(json_lines(result.stdout_text),
                          (std::vector<nlohmann::json>{
                              {{"status", "error"}, {"description", "add --verbose for more info"}}}))
                    << name;
            } else if (form == "verbose") {
                EXPECT_NE(result.stderr_text.find("error, Request has failed: \nCommand {\n"), std::string::npos)
                    << name << ": " << result.stderr_text;
                EXPECT_NE(result.stderr_text.find("ErrorDescription: "), std::string::npos) << name;
            } else {
                // --quiet does not hide the outcome of the request.
                EXPECT_EQ(result.stderr_text, "error, add --verbose for more info\n") << name;
            }
        }
    }
    EXPECT_EQ(find_pdisk(state(), 1, 1)["ExpectedSerial"], "SN-1-1");
}

TEST_F(SerialTest, RemoveDryRunThenRemove) {
    // Adds a drive that holds no VSlots, so the removal below is not refused as it is for SN-1-1.
    ASSERT_EQ(run({"pdisk", "add-by-serial", "--serial", "SN-GONE", "--box", "1"}).exit_status, 0);
    sim->clear_request_log();

    const auto dry = run({"--dry-run", "pdisk", "remove-by-serial", "--serial", "SN-GONE", "--format", "json"});
    EXPECT_EQ(dry.exit_status, 0) << dry.stderr_text;
    EXPECT_EQ(json_lines(dry.stdout_text), (std::vector<nlohmann::json>{{{"status", "success"}}}));
    auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].rollback());
    expect_plain_request(requests[0]);
    EXPECT_EQ(requests[0].command(0).removedriveserial().serial(), "SN-GONE");
    // The drive is still in its added stage, so the dry run reached the controller without taking
    // effect.
    EXPECT_EQ(find_device("SN-GONE")["LifeStage"], "ADDED_BY_VANTEL");

    sim->clear_request_log();
    const auto real = run({"pdisk", "remove-by-serial", "--serial", "SN-GONE"});
    EXPECT_EQ(real.exit_status, 0) << real.stderr_text;
    EXPECT_EQ(real.stderr_text, "success\n");
    requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].rollback());
    // Removal keeps the Device record and only changes its stage. That is why a second removal
    // gives 109 and not the 102 of a serial that was never there.
    EXPECT_EQ(find_device("SN-GONE")["LifeStage"], "REMOVED_BY_VANTEL");

    // Removing it again: kAlready.
    EXPECT_EQ(run({"pdisk", "remove-by-serial", "--serial", "SN-GONE"}).exit_status, 109);
}

// A failure status of the gRPC call is the dispatcher's query error, not a
// controller reason.
TEST(SerialQueryErrorTest, ExitsOneWithTheQueryError) {
    SimOptions options;
    options.args = {"--fault", "127.0.0.1=grpc-error"};
    SimProcess sim(options);
    const auto result = sim.vantel({"pdisk", "remove-by-serial", "--serial", "SN-1-1"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.stderr_text.starts_with("Query Error: ")) << result.stderr_text;
}

}  // namespace
}  // namespace vantel::testing
