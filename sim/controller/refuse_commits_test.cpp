// A controller that refuses to apply changes still evaluates them.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// Runs one reassignment twice with refuse_commits set, first as a rollback and then as a real
// change. Both evaluate the command and report its own status as successful, but the rollback
// keeps its usual error text while the real change is refused as a whole.
TEST(RefuseCommits, ChangesAreRefusedAndRollbacksAnswerAsUsual) {
    Fixture f;
    f.add_racks(9);
    const uint32_t group = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
    f.options.refuse_commits = true;
    const auto before = f.state.base.SerializeAsString();

    TConfigRequest r;
    add_reassign(r, group, 1, 0, 1);
    r.set_rollback(true);
    const auto trial = f.run(r);
    ASSERT_EQ(trial.status_size(), 1);
    EXPECT_TRUE(trial.status(0).success());
    EXPECT_EQ(trial.errordescription(), "transaction rollback");

    r.set_rollback(false);
    const auto refused = f.run(r);
    ASSERT_EQ(refused.status_size(), 1);
    EXPECT_TRUE(refused.status(0).success());  // the command itself would work
    EXPECT_FALSE(refused.success());
    EXPECT_EQ(refused.errordescription().find("transaction rollback"), std::string::npos);
    EXPECT_NE(refused.errordescription().find("refused"), std::string::npos);
    // Comparing the serialized configuration covers every field of it, so a half-applied move
    // would show. The sequence number also stays at 0 after both runs.
    EXPECT_EQ(f.state.base.SerializeAsString(), before);
    EXPECT_EQ(f.state.config_tx_seq_no, 0u);
}

}  // namespace
}  // namespace sim::ctl::testing
