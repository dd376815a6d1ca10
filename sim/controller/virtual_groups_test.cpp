// Virtual groups: creation, decommit and cancellation, step by step.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

using NSorvanBlobStorage::TGroupDecommitStatus;

// Each test starts with one physical block-4-2 group in pool "pool", on the PDisks that
// pdisks_on_nodes(1, 8) gives, and a second pool "virtual" with no group yet. The step is fixed at
// 1000 ms because the tests count their advance calls against it.
struct VirtualGroupsTest : ::testing::Test {
    Fixture f;
    uint32_t physical = 0;
    void SetUp() override {
        f.add_racks(8);
        physical = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
        f.add_pool("virtual", "none", 2);
        f.options.virtual_group_step_ms = 1000;
    }
    // Sends one command for a group with three channels, all in channel_pool: channels 0 and 1 are
    // System and channel 2 is Data. The response comes back unchecked, so that a test can expect a
    // refusal as well as a success.
    TConfigResponse allocate(const std::string& name, const std::string& pool, const std::string& channel_pool) {
        TConfigRequest r;
        auto& c = *add(r).mutable_allocatevirtualgroup();
        c.set_name(name);
        c.set_hiveid(72057594037968897ull);
        c.set_storagepoolname(pool);
        for (int i = 0; i < 3; ++i) {
            auto& profile = *c.add_channelprofiles();
            profile.set_storagepoolname(channel_pool);
            profile.set_channelkind(i < 2 ? NSorvanRuroRodad::TChannelKind::System : NSorvanRuroRodad::TChannelKind::Data);
        }
        return f.run(r);
    }
    // Walks the groups and returns nullptr when none has the name. The pointer leads into
    // f.state.base, so the tests look the group up again after each run or advance instead of
    // keeping it.
    const TBaseConfig::TGroup* named(const std::string& name) {
        for (const auto& g : f.state.base.group())
            if (g.virtualgroupinfo().name() == name) return &g;
        return nullptr;
    }
};

// The step falls due at exactly 1000 ms: after 999 ms the group is still NEW, and one more
// millisecond makes it WORKING. Its id is the one right after the physical group's.
TEST_F(VirtualGroupsTest, CreatedGroupStartsNewThenWorks) {
    const auto response = allocate("vg1", "virtual", "pool");
    ASSERT_TRUE(response.success()) << response.errordescription();
    ASSERT_EQ(response.status(0).groupid_size(), 1);
    const uint32_t id = response.status(0).groupid(0);
    EXPECT_EQ(id, physical + 1);
    ASSERT_NE(named("vg1"), nullptr);
    EXPECT_EQ(named("vg1")->virtualgroupinfo().state(), NSorvanBlobStorage::NEW);
    EXPECT_EQ(named("vg1")->storagepoolid(), 2u);
    f.advance(999);
    EXPECT_EQ(named("vg1")->virtualgroupinfo().state(), NSorvanBlobStorage::NEW);
    f.advance(1);
    EXPECT_EQ(named("vg1")->virtualgroupinfo().state(), NSorvanBlobStorage::WORKING);
    EXPECT_NE(named("vg1")->virtualgroupinfo().rurorodadid(), 0u);
    EXPECT_TRUE(named("vg1")->virtualgroupinfo().errorreason().empty());
}

// A missing pool does not make the command fail. Both groups are taken on at first, and the error
// shows after the step, as CREATE_FAILED with a reason.
TEST_F(VirtualGroupsTest, CreationFailsForMissingPools) {
    ASSERT_TRUE(allocate("no-pool", "nonexistent", "pool").success());
    ASSERT_TRUE(allocate("no-channel-pool", "virtual", "nonexistent").success());
    f.advance(1000);
    for (const char* name : {"no-pool", "no-channel-pool"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(named(name), nullptr);
        EXPECT_EQ(named(name)->virtualgroupinfo().state(), NSorvanBlobStorage::CREATE_FAILED);
        EXPECT_FALSE(named(name)->virtualgroupinfo().errorreason().empty());
    }
}

// The second command comes while the first group is still NEW, so a name is taken as soon as its
// command succeeds, not when the group starts working.
TEST_F(VirtualGroupsTest, NamesAreUnique) {
    ASSERT_TRUE(allocate("vg1", "virtual", "pool").success());
    const auto response = allocate("vg1", "virtual", "pool");
    EXPECT_FALSE(response.success());
    EXPECT_EQ(response.status(0).failreason(), Status::kAlready);
}

TEST_F(VirtualGroupsTest, OnlyVirtualGroupsWhenAsked) {
    ASSERT_TRUE(allocate("vg1", "virtual", "pool").success());
    TConfigRequest r;
    // With these flags the answer holds one group, although the state has the physical group too.
    add_query(r, false, true);
    const auto response = f.run(r);
    ASSERT_EQ(response.status(0).baseconfig().group_size(), 1);
    EXPECT_EQ(response.status(0).baseconfig().group(0).virtualgroupinfo().name(), "vg1");
}

TEST_F(VirtualGroupsTest, DecommitGoesThroughItsSteps) {
    TConfigRequest r;
    auto& c = *add(r).mutable_decommitgroups();
    c.add_groupids(physical);
    c.set_database("/Root/db");
    ASSERT_TRUE(f.run(r).success());
    // Reads the group afresh on each call, so one lambda serves before and after each advance.
    const auto status = [&] { return f.group(physical)->virtualgroupinfo().decommitstatus(); };
    EXPECT_EQ(status(), TGroupDecommitStatus::PENDING);
    f.advance(1000);
    EXPECT_EQ(status(), TGroupDecommitStatus::IN_PROGRESS);
    f.advance(1000);
    EXPECT_EQ(status(), TGroupDecommitStatus::DONE);

    // The same request is refused even after the decommit is DONE, so a group goes through it
    // once.
    const auto again = f.run(r);
    EXPECT_EQ(again.status(0).failreason(), Status::kAlready);
}

// Each case runs against the same fixture, so a refused command that left something behind would
// show in the check after the loop.
TEST_F(VirtualGroupsTest, DecommitRefusals) {
    struct Case {
        const char* what;
        // Fills in the command for one case. Two of the cases capture this, since the id of the
        // physical group is known only once SetUp has run.
        std::function<void(NSorvanBlobStorage::TDecommitGroups&)> fill;
        Status::EFailReason reason;
    };
    const std::vector<Case> cases = {
        {"unknown group", [](auto& c) { c.add_groupids(kFirstGroup + 9); c.set_hiveid(1); }, Status::kGroupNotFound},
        {"no hive", [this](auto& c) { c.add_groupids(physical); }, Status::kGeneric},
        {"unknown channel pool",
         [this](auto& c) {
             c.add_groupids(physical);
             c.set_hiveid(1);
             c.add_channelprofiles()->set_storagepoolname("nonexistent");
         },
         Status::kGeneric},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TConfigRequest r;
        c.fill(*add(r).mutable_decommitgroups());
        const auto response = f.run(r);
        EXPECT_FALSE(response.success());
        EXPECT_EQ(response.status(0).failreason(), c.reason);
    }
    // Two of the refused commands named this group, and it must still look like a plain physical
    // one.
    EXPECT_FALSE(f.group(physical)->has_virtualgroupinfo());
}

TEST_F(VirtualGroupsTest, CancelCreationAndDecommit) {
    ASSERT_TRUE(allocate("vg1", "virtual", "pool").success());
    const uint32_t created = named("vg1")->groupid();
    TConfigRequest decommit;
    auto& d = *add(decommit).mutable_decommitgroups();
    d.add_groupids(physical);
    d.set_hiveid(1);
    ASSERT_TRUE(f.run(decommit).success());

    TConfigRequest cancel;
    // One request cancels both kinds. The group made by allocate disappears, while the physical
    // group stays and just loses its virtual group info.
    add(cancel).mutable_cancelvirtualgroup()->set_groupid(created);
    add(cancel).mutable_cancelvirtualgroup()->set_groupid(physical);
    ASSERT_TRUE(f.run(cancel).success());
    EXPECT_EQ(named("vg1"), nullptr);
    EXPECT_FALSE(f.group(physical)->has_virtualgroupinfo());
    // The scheduled steps must go as well, so that no later advance finds a step for a cancelled
    // group.
    EXPECT_TRUE(f.state.group_steps.empty());

    // Nothing is left to cancel.
    const auto again = f.run(cancel);
    // The two refusals differ: the created group no longer exists, while the physical one exists
    // but has nothing to cancel.
    EXPECT_EQ(again.status(0).failreason(), Status::kGroupNotFound);
    EXPECT_EQ(again.status(1).failreason(), Status::kGeneric);
}

TEST_F(VirtualGroupsTest, BlobDepotOwnerIsRecordedUntilCancelled) {
    ASSERT_TRUE(allocate("vg1", "virtual", "pool").success());
    const uint32_t created = named("vg1")->groupid();
    // A refused command records nothing, not even for the groups before the
    // unknown one.
    TConfigRequest refused;
    auto& unknown = *add(refused).mutable_decommitgroups();
    unknown.add_groupids(physical);
    unknown.add_groupids(physical + 9);
    unknown.set_hiveid(1);
    EXPECT_FALSE(f.run(refused).success());
    // Asks with count, because operator[] would add an empty entry and spoil the size check below.
    EXPECT_EQ(f.state.blob_depots.count(physical), 0u);

    TConfigRequest decommit;
    auto& d = *add(decommit).mutable_decommitgroups();
    d.add_groupids(physical);
    d.add_groupids(physical);  // the same group twice is one decommit
    d.set_database("/Root/db");
    auto& profile = *d.add_channelprofiles();
    profile.set_storagepoolname("pool");
    profile.set_count(3);
    profile.set_channelkind(NSorvanRuroRodad::TChannelKind::Data);
    ASSERT_TRUE(f.run(decommit).success());

    // The size is checked before the entries are read, since operator[] would create a missing
    // one.
    ASSERT_EQ(f.state.blob_depots.size(), 2u);
    // The text form shows just the fields that are set, so comparing it also catches a field that
    // should not be there.
    EXPECT_EQ(f.state.blob_depots[created].ShortDebugString(),
              "GroupIds: " + std::to_string(created) +
                  " HiveId: 72057594037968897"
                  " ChannelProfiles { StoragePoolName: \"pool\" ChannelKind: System }"
                  " ChannelProfiles { StoragePoolName: \"pool\" ChannelKind: System }"
                  " ChannelProfiles { StoragePoolName: \"pool\" ChannelKind: Data }");
    // The group id appears once although the command named it twice, and there is no HiveId
    // because the command gave a database instead.
    EXPECT_EQ(f.state.blob_depots[physical].ShortDebugString(),
              "GroupIds: " + std::to_string(physical) +
                  " ChannelProfiles { StoragePoolName: \"pool\" Count: 3 ChannelKind: Data } Database: \"/Root/db\"");

    TConfigRequest cancel;
    add(cancel).mutable_cancelvirtualgroup()->set_groupid(created);
    add(cancel).mutable_cancelvirtualgroup()->set_groupid(physical);
    ASSERT_TRUE(f.run(cancel).success());
    EXPECT_TRUE(f.state.blob_depots.empty());
}

// Cancelling works up to the first step. After 1000 ms the group is WORKING, the command is
// refused and the group stays.
TEST_F(VirtualGroupsTest, WorkingGroupCannotBeCancelled) {
    ASSERT_TRUE(allocate("vg1", "virtual", "pool").success());
    f.advance(1000);
    TConfigRequest cancel;
    add(cancel).mutable_cancelvirtualgroup()->set_groupid(named("vg1")->groupid());
    EXPECT_FALSE(f.run(cancel).success());
    EXPECT_NE(named("vg1"), nullptr);
}

}  // namespace
}  // namespace sim::ctl::testing
