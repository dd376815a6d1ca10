// cluster set against the simulated cluster: one setting per request, value
// checks before sending, and every failure reported as a status.
#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/change_support.h"

namespace vantel::testing {
namespace {

// The one field of the settings command that carries a value, as
// "Field=value" (enums by name, flags as true/false).
std::string only_setting(const NSorvanBlobStorage::TUpdateSettings& settings) {
    // Reflection visits the fields of the message whatever they are called, so a setting sent by
    // mistake along with the expected one is found too. FieldSize and the GetRepeated calls are
    // valid for repeated fields only, which is how this message declares its settings.
    const auto* descriptor = settings.GetDescriptor();
    const auto* reflection = settings.GetReflection();
    std::vector<std::string> found;
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const auto* field = descriptor->field(i);
        // A setting that was not sent has size 0 and adds nothing; one sent twice adds two entries
        // and so fails the check for exactly one.
        const int size = reflection->FieldSize(settings, field);
        for (int j = 0; j < size; ++j) {
            std::string value;
            // The accessor must match the C++ type of the field, as protobuf treats a mismatch as
            // a fatal error.
            switch (field->cpp_type()) {
                case google::protobuf::FieldDescriptor::CPPTYPE_UINT32:
                    value = std::to_string(reflection->GetRepeatedUInt32(settings, field, j));
                    break;
                case google::protobuf::FieldDescriptor::CPPTYPE_UINT64:
                    value = std::to_string(reflection->GetRepeatedUInt64(settings, field, j));
                    break;
                case google::protobuf::FieldDescriptor::CPPTYPE_BOOL:
                    value = reflection->GetRepeatedBool(settings, field, j) ? "true" : "false";
                    break;
                case google::protobuf::FieldDescriptor::CPPTYPE_ENUM:
                    value = reflection->GetRepeatedEnum(settings, field, j)->name();
                    break;
                default:
                    // A field of another type is still counted, so it cannot slip through
                    // unnoticed.
                    value = "?";
            }
            found.push_back(field->name() + "=" + value);
        }
    }
    // The text returned here cannot equal any "Field=value", so the caller's comparison fails and
    // prints the whole message as the explanation.
    if (found.size() != 1) {
        return "fields: " + std::to_string(found.size()) + " " + settings.ShortDebugString();
    }
    return found[0];
}

// The setting as the simulated controller holds it now.
std::string stored_setting(const nlohmann::json& state, const std::string& field) {
    // The state keeps a setting as a list, like the repeated field it mirrors, and the value is
    // its first element.
    const nlohmann::json& value = state["settings"][field][0];
    if (value.is_boolean()) {
        return value.get<bool>() ? "true" : "false";
    }
    // dump() would put quotes around a string, so ORANGE is taken as it is, while a number such as
    // 24 is dumped to its digits. The result has the same form as the value in only_setting.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

using ClusterSetTest = ChangeTest;

TEST_F(ClusterSetTest, EachOptionSetsItsOneField) {
    struct Case {
        std::vector<std::string> option;
        std::string field;
        std::string value;
    };
    // The cases run in turn on one simulator, so the second option of an on/off pair has to flip
    // what the first one stored. The periods are sums in seconds: 1d2h3m4s is 86400 + 7200 + 180 +
    // 4 = 93784, and 90m is 90 * 60 = 5400. The margin is tried at both ends of its range, 0 and
    // 1000.
    const std::vector<Case> cases = {
        {{"--default-max-slots", "24"}, "DefaultMaxSlots", "24"},
        {{"--disable-self-heal"}, "EnableSelfHeal", "false"},
        {{"--enable-self-heal"}, "EnableSelfHeal", "true"},
        {{"--enable-donor-mode"}, "EnableDonorMode", "true"},
        {{"--disable-donor-mode"}, "EnableDonorMode", "false"},
        {{"--scrub-periodicity", "1d2h3m4s"}, "ScrubPeriodicitySeconds", "93784"},
        {{"--scrub-periodicity", "90m"}, "ScrubPeriodicitySeconds", "5400"},
        {{"--scrub-periodicity", "disable"}, "ScrubPeriodicitySeconds", "0"},
        {{"--scrub-periodicity", "7d"}, "ScrubPeriodicitySeconds", "604800"},
        {{"--scrub-periodicity", ""}, "ScrubPeriodicitySeconds", "0"},
        {{"--pdisk-space-margin-promille", "1000"}, "PDiskSpaceMarginPromille", "1000"},
        {{"--pdisk-space-margin-promille", "0"}, "PDiskSpaceMarginPromille", "0"},
        {{"--group-reserve-min", "5"}, "GroupReserveMin", "5"},
        {{"--group-reserve-part-ppm", "1500"}, "GroupReservePartPPM", "1500"},
        {{"--max-scrubbed-disks-at-once", "3"}, "MaxScrubbedDisksAtOnce", "3"},
        {{"--pdisk-space-color-border", "ORANGE"}, "PDiskSpaceColorBorder", "ORANGE"},
        {{"--enable-self-heal-local-policy"}, "UseSelfHealLocalPolicy", "true"},
        {{"--disable-self-heal-local-policy"}, "UseSelfHealLocalPolicy", "false"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one below refers to this run and not to the ones
        // before.
        sim->clear_request_log();
        std::vector<std::string> args = {"cluster", "set"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        const auto result = run(args);
        const std::string name = c.option[0] + " " + (c.option.size() > 1 ? c.option[1] : "");
        EXPECT_EQ(result.exit_status, 0) << name << ": " << result.stderr_text;
        EXPECT_EQ(result.stderr_text, "success\n") << name;
        const auto requests = change_requests(*sim);
        // Fatal on a mismatch, because requests[0] is used right after.
        ASSERT_EQ(requests.size(), 1u) << name;
        const TConfigRequest& request = requests[0];
        EXPECT_FALSE(request.rollback()) << name;
        // None of the flags that relax the controller's checks may be set, since the command line
        // did not ask for any.
        EXPECT_FALSE(request.ignoredegradedgroupschecks() || request.ignoregroupfailmodelchecks() ||
                     request.allowunusabledisks() || request.ignorevslotquotacheck())
            << name;
        ASSERT_EQ(request.command_size(), 1) << name;
        ASSERT_TRUE(request.command(0).has_updatesettings()) << name;
        // Checks the setting as it was sent; the next line checks what the controller made of it.
        // Together they tell a wrong request from one that was not applied.
        EXPECT_EQ(only_setting(request.command(0).updatesettings()), c.field + "=" + c.value) << name;
        EXPECT_EQ(stored_setting(state(), c.field), c.value) << name;
    }
}

// This mode travels as a command of its own, not as a field of the settings command, so
// only_setting does not apply and the request is checked directly.
TEST_F(ClusterSetTest, DiskManagementModeMigratesToSerial) {
    const auto result = run({"cluster", "set", "--disk-management-mode", "ONLY_SERIAL", "--format", "json"});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    // With --format json the status is one JSON line on standard output, where the default format
    // writes "success" to standard error.
    EXPECT_EQ(json_lines(result.stdout_text), (std::vector<nlohmann::json>{{{"status", "success"}}}));
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].command_size(), 1);
    ASSERT_TRUE(requests[0].command(0).has_migratetoserial());
    // The stage is compared by number: ONLY_SERIAL has to arrive as 2.
    EXPECT_EQ(static_cast<int>(requests[0].command(0).migratetoserial().stage()), 2);
}

TEST_F(ClusterSetTest, DryRunSendsRollbackAndChangesNothing) {
    // --dry-run is an option of the whole program and stands before the command.
    const auto result = run({"--dry-run", "cluster", "set", "--default-max-slots", "32"});
    EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
    EXPECT_EQ(result.stderr_text, "success\n");
    const auto requests = change_requests(*sim);
    ASSERT_EQ(requests.size(), 1u);
    // The request is still sent, and the answer is still success; the rollback flag is what keeps
    // the change from lasting.
    EXPECT_TRUE(requests[0].rollback());
    EXPECT_EQ(only_setting(requests[0].command(0).updatesettings()), "DefaultMaxSlots=32");
    // Compared with the state from before the run, so the test does not depend on what the default
    // value is.
    EXPECT_EQ(stored_setting(state(), "DefaultMaxSlots"), stored_setting(initial, "DefaultMaxSlots"));
}

TEST_F(ClusterSetTest, BadValuesAreRefusedBeforeSending) {
    struct Case {
        std::vector<std::string> option;
        std::string reason;
    };
    // Units must run from large to small, so 2h1d is refused, and 1w uses a unit that is not
    // accepted. 1001 lies just past the upper end and -1 just below the lower. 4294967296 is 2^32,
    // which cut to 32 bits would become 0, and -2 would become 4294967294. Negative values are
    // joined to the option with "=", so they are not separate words starting with a dash.
    const std::vector<Case> cases = {
        {{"--scrub-periodicity", "2h1d"}, "Incorrect scrub periodicity format 2h1d"},
        {{"--scrub-periodicity", "1w"}, "Incorrect scrub periodicity format 1w"},
        {{"--pdisk-space-margin-promille", "1001"}, "Incorrect PDisk space margin setting 1001.000000"},
        {{"--pdisk-space-margin-promille=-1"}, "Incorrect PDisk space margin setting -1.000000"},
        // 32-bit settings are not cut down to another value.
        {{"--default-max-slots", "4294967296"}, "Incorrect DefaultMaxSlots setting 4294967296"},
        {{"--max-scrubbed-disks-at-once=-2"}, "Incorrect MaxScrubbedDisksAtOnce setting -2"},
    };
    for (const Case& c : cases) {
        for (const std::string form : {"pretty", "json", "quiet"}) {
            sim->clear_request_log();
            std::vector<std::string> args = {"cluster", "set"};
            // --quiet belongs in front of "cluster set", while --format goes at the end as an
            // option of the command.
            if (form == "quiet") {
                args.insert(args.begin(), "--quiet");
            }
            args.insert(args.end(), c.option.begin(), c.option.end());
            if (form == "json") {
                args.insert(args.end(), {"--format", "json"});
            }
            const auto result = run(args);
            const std::string name = c.option[0] + " " + form;
            EXPECT_EQ(result.exit_status, 1) << name << ": " << result.stderr_text;
            // The same reason shows up in a different place in each form: on standard error, as a
            // description on standard output, or not at all. The exit status is 1 in all three, so
            // a script can rely on it.
            if (form == "pretty") {
                EXPECT_EQ(result.stderr_text, "error, " + c.reason + "\n") << name;
            } else if (form == "json") {
                EXPECT_EQ(json_lines(result.stdout_text),
                          (std::vector<nlohmann::json>{{{"status", "error"}, {"description", c.reason}}}))
                    << name;
                EXPECT_EQ(result.stderr_text, "") << name;
            } else {
                EXPECT_EQ(result.stderr_text, "") << name;
            }
            // Not even a read may have been sent: the value is judged before the cluster is
            // contacted.
            EXPECT_TRUE(sim->request_log().empty()) << name;
        }
    }
    EXPECT_EQ(state()["settings"], initial["settings"]);
}

TEST_F(ClusterSetTest, OneSettingPerRun) {
    // Either option is valid alone, as the cases above show, so the refusal is due to the
    // combination.
    const auto result = run({"cluster", "set", "--enable-self-heal", "--enable-donor-mode"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(sim->request_log().empty());
    const auto none = run({"cluster", "set"});
    EXPECT_EQ(none.exit_status, 1);
    // The log is not cleared between the two runs, so this check covers both of them.
    EXPECT_TRUE(sim->request_log().empty());
}

// Connection and controller failures are this command's own error status.
TEST(ClusterSetFailureTest, TransportFailuresAreStatuses) {
    struct Case {
        std::string fault;
        std::string description_start;
    };
    // A fault is an option given when the simulator starts, so each case needs a simulator of its
    // own and the shared fixture is not used.
    for (const Case& c : {Case{"127.0.0.1=refuse", ""},
                          Case{"127.0.0.1=grpc-error", "Failed to gRPC-query blob storage controller; request: "}}) {
        SimOptions options;
        options.args = {"--fault", c.fault};
        SimProcess sim(options);
        const auto pretty = sim.vantel({"cluster", "set", "--default-max-slots", "20"});
        EXPECT_EQ(pretty.exit_status, 1) << c.fault;
        // Searched for rather than compared in full, since the description goes on after the
        // expected start.
        const auto at = pretty.stderr_text.find("error, " + c.description_start);
        EXPECT_NE(at, std::string::npos) << c.fault << ": " << pretty.stderr_text;
        // The failure must carry this command's own "error, " status and neither of these two
        // other prefixes.
        EXPECT_EQ(pretty.stderr_text.find("Connection Error: "), std::string::npos) << pretty.stderr_text;
        EXPECT_EQ(pretty.stderr_text.find("Query Error: "), std::string::npos) << pretty.stderr_text;

        const auto json_result = sim.vantel({"cluster", "set", "--default-max-slots", "20", "--format", "json"});
        EXPECT_EQ(json_result.exit_status, 1) << c.fault;
        const auto lines = json_lines(json_result.stdout_text);
        // Exactly one JSON line, even on failure, so a reader of the output gets a single status
        // object. It is fatal because lines[0] follows.
        ASSERT_EQ(lines.size(), 1u) << json_result.stdout_text;
        EXPECT_EQ(lines[0]["status"], "error");
        EXPECT_TRUE(lines[0]["description"].get<std::string>().starts_with(c.description_start)) << lines[0];

        const auto quiet = sim.vantel({"--quiet", "cluster", "set", "--default-max-slots", "20"});
        EXPECT_EQ(quiet.exit_status, 1);
        // Quiet mode drops the message but keeps the exit status of 1.
        EXPECT_EQ(quiet.stderr_text.find("error, "), std::string::npos) << quiet.stderr_text;
    }
}

}  // namespace
}  // namespace vantel::testing
