// UpdateSettings and ReadSettings.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"

namespace sim::ctl::testing {
namespace {

// Asks for a rollback, so reading leaves the state as it was. The settings are copied into the
// return value before the temporary response goes away.
NSorvanBlobStorage::TUpdateSettings read(Fixture& f) {
    TConfigRequest r;
    add(r).mutable_readsettings();
    r.set_rollback(true);
    return f.run(r).status(0).settings();
}

// Goes through the message's own field list, so a setting missing from the table of defaults shows
// up with size 0 and is named in the failure.
TEST(Settings, ReadGivesOneValueForEverySetting) {
    Fixture f;
    const auto settings = read(f);
    const auto* descriptor = settings.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i)
        EXPECT_EQ(settings.GetReflection()->FieldSize(settings, descriptor->field(i)), 1)
            << descriptor->field(i)->name();
    EXPECT_EQ(settings.defaultmaxslots(0), f.options.default_max_slots);
    EXPECT_FALSE(settings.enabledonormode(0));
}

TEST(Settings, UpdateChangesOnlyWhatItCarries) {
    Fixture f;
    // Stored directly, before the command; the update doesn't carry it, so 600 must survive.
    f.state.settings.add_scrubperiodicityseconds(600);
    TConfigRequest r;
    auto& update = *add(r).mutable_updatesettings();
    update.add_defaultmaxslots(24);
    update.add_enabledonormode(true);
    update.add_pdiskspacecolorborder(NSorvanBlobStorage::TPDiskSpaceColor::ORANGE);
    ASSERT_TRUE(f.run(r).success());
    const auto settings = read(f);
    EXPECT_EQ(settings.defaultmaxslots(0), 24u);
    EXPECT_TRUE(settings.enabledonormode(0));
    EXPECT_EQ(settings.pdiskspacecolorborder(0), NSorvanBlobStorage::TPDiskSpaceColor::ORANGE);
    EXPECT_EQ(settings.scrubperiodicityseconds(0), 600u);
}

TEST(Settings, BadValuesAreRefused) {
    Fixture f;
    TConfigRequest margin;
    // One above the highest accepted margin, 1000.
    add(margin).mutable_updatesettings()->add_pdiskspacemarginpromille(1001);
    TConfigRequest two;
    auto& update = *add(two).mutable_updatesettings();
    update.add_groupreservemin(1);
    update.add_groupreservemin(2);
    for (const auto* r : {&margin, &two}) {
        const auto response = f.run(*r);
        EXPECT_FALSE(response.success());
        EXPECT_EQ(response.status(0).failreason(), Status::kGeneric);
    }
    // A size of 0 means that no setting is stored, so neither refused command left anything
    // behind.
    EXPECT_EQ(f.state.settings.ByteSizeLong(), 0u);
}

TEST(Settings, DefaultMaxSlotsLimitsDisksWithoutTheirOwnCount) {
    Fixture f;
    // With 0 expected slots the PDisks have no count of their own, so the cluster setting decides.
    f.add_racks(9, "dc1", 1, 0);
    const uint32_t group = f.add_group(f.add_pool("pool", "block-4-2"), pdisks_on_nodes(1, 8));
    // Position 8 is node 9's PDisk, the only one without a member of the group. Its two static
    // slots use up a limit of 2, so the move fails; a limit of 3 leaves one slot free.
    f.state.base.mutable_pdisk(8)->set_numstaticslots(2);
    f.state.settings.add_defaultmaxslots(2);
    TConfigRequest r;
    add_reassign(r, group, 1, 0, 0);
    EXPECT_FALSE(f.run(r).success());
    f.state.settings.set_defaultmaxslots(0, 3);
    EXPECT_TRUE(f.run(r).success());
}

}  // namespace
}  // namespace sim::ctl::testing
