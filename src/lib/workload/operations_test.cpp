#include "lib/workload/operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/commands/errors.h"

namespace vantel {
namespace {

using nlohmann::json;

// The tablet killer reads the id of the tablet it kills from a node's page.
// An id that is no unsigned 64-bit number fails the action before anything
// is sent or printed, instead of killing the tablet its digits would name.
TEST(TabletKillerTest, AnIdThatIsNoTabletIdFailsTheAction) {
    const std::vector<json> ids = {"72075186224037888x", " 72075186224037888", "-1", "", "18446744073709551616",
                                   -1, 1.5, json::array({1})};
    const NSorvanBlobStorage::TBaseConfig base;
    const WorkingMap working;
    const GroupGate gate(base, working);
    const ParsedArgs args;
    const WorkloadSwitches switches;
    const std::string signal = "KILL";
    const OrderedMap<std::uint32_t, std::string> node_fqdn;
    std::map<std::uint32_t, NodeKeys> keys;
    std::vector<std::vector<std::string>> programs_run;
    const RemoteShell shell(
        [&](const ProgramCall& call) {
            programs_run.push_back(call.argv);
            return ProgramResult{};
        },
        nullptr);
    std::mt19937_64 random(1);
    Candidate kill_tablet;
    kill_tablet.label = "kill-tablet";
    kill_tablet.operation = Operation::kill_tablet;
    for (const json& id : ids) {
        SCOPED_TRACE(id.dump());
        JsonInfoMap tablets;
        tablets.insert(id, {{"TabletId", id}, {"Type", "Hive"}, {"State", "Active"}, {"Leader", true}});
        RoundContext round{args, switches, signal, gate, tablets, node_fqdn, keys, shell, random};
        ::testing::internal::CaptureStdout();
        try {
            perform(kill_tablet, round);
            ADD_FAILURE() << "the action went on";
        } catch (const GeneralError& error) {
            EXPECT_EQ(std::string(error.what()), "TabletId " + id.dump() + " is not a tablet id");
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_TRUE(programs_run.empty());
}

}  // namespace
}  // namespace vantel
