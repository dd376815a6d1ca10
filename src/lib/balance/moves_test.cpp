/*
 * Checks how balance requests are built, how their answers are read and how a proposed target is
 * judged. Layouts are made of PDisks filled to chosen usages, with donors where the limit matters,
 * and go through count_layout before the functions under test see them. Responses are put together
 * by hand, so no controller is involved. The last test covers progress lines that name slots,
 * PDisks and groups.
 */
#include "lib/balance/moves.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/balance/messages.h"
#include "lib/balance/test_layout.h"

namespace vantel::balance {
namespace {

using namespace vantel::balance::testing;
using NSorvanBlobStorage::TBaseConfig;

// Fills PDisk [node:1000] with `slots` slots of distinct groups and `donors`
// donor copies of VDisks living on [9:1000].
void fill(TBaseConfig& base, std::uint32_t node, std::uint32_t slots, std::uint32_t donors = 0) {
    for (std::uint32_t i = 0; i < slots; ++i) {
        add_vslot(base, node, kGroupA + i);
    }
    // Each donor belongs to a VSlot on node 9, so asking for donors also raises the usage of
    // [9:1000].
    for (std::uint32_t i = 0; i < donors; ++i) {
        add_donor(add_vslot(base, 9, kGroupB + 100 + i), node);
    }
}

// Against a source using 4 slots, a target using 2 improves, since 2 + 2 is within 4, and one
// using 3 does not. Only then does the limit decide between the other two verdicts.
TEST(BalanceMoves, TargetIsJudgedByUsageThenByItsLimitWithDonors) {
    struct Case {
        std::uint32_t used;
        std::uint32_t donors;
        std::uint32_t expected;
        TargetVerdict verdict;
    };
    // The source [1:1000] uses 4 slots.
    const Case cases[] = {
        {2, 0, 4, TargetVerdict::improves},
        {2, 0, 0, TargetVerdict::improves},  // a helping move needs no expected count
        {2, 3, 4, TargetVerdict::improves},
        {3, 0, 4, TargetVerdict::no_improvement},
        {4, 0, 8, TargetVerdict::no_improvement},
        {3, 1, 4, TargetVerdict::over_slot_limit},  // within 4 only without its donor
        {3, 0, 3, TargetVerdict::over_slot_limit},
        {3, 0, 0, TargetVerdict::over_slot_limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.used) + " used, " + std::to_string(c.donors) + " donors, " +
                     std::to_string(c.expected) + " expected");
        // Each case gets a fresh configuration, so slots from one case do not add to the usage of
        // the next.
        TBaseConfig base;
        add_pdisk(base, 1, 4);
        add_pdisk(base, 2, c.expected);
        // Home of the VDisks whose donors fill() puts on [2:1000].
        add_pdisk(base, 9, 0);
        fill(base, 1, 4);
        fill(base, 2, c.used, c.donors);
        EXPECT_EQ(judge_target(count_layout(base), {{1, 1000}, {2, 1000}}), c.verdict);
    }
}

// The source [1:1000] uses 4 slots. [2:1000] and [3:1000] could take the
// VDisk and end at least one slot below the source; [4:1000] would not end
// below it, [5:1000] would pass its limit because of its donors, [6:1000]
// has no expected count, nor has [9:1000], which holds the VDisks whose
// donors sit on [5:1000].
TBaseConfig steering_layout() {
    TBaseConfig base;
    add_pdisk(base, 1, 4);
    add_pdisk(base, 2, 4);
    add_pdisk(base, 3, 4);
    // A status other than ACTIVE lets the tests tell a true restore from one that sets every PDisk
    // to ACTIVE.
    add_pdisk(base, 4, 8).set_drivestatus(NSorvanBlobStorage::FAULTY);
    add_pdisk(base, 5, 4);
    add_pdisk(base, 6, 0);
    add_pdisk(base, 9, 0);
    fill(base, 1, 4);
    fill(base, 2, 1);
    fill(base, 3, 2);
    fill(base, 4, 3);
    // One slot and three donors make 4 with donors, so one more would pass the expected 4,
    // although the usage of 1 without donors would help.
    fill(base, 5, 1, 3);
    return base;
}

// The source is always in the blocked list as well: its own usage plus 2 can never be within its
// usage.
TEST(BalanceMoves, SteeringBlocksEveryPDiskThatWouldNotHelp) {
    const TBaseConfig base = steering_layout();
    const LayoutCounts counts = count_layout(base);
    // [2:1000] uses 1 and [3:1000] uses 2, so with 2 added both stay within 4 and remain open.
    // [4:1000] uses 3 and reaches 5, so it is blocked despite its free slots.
    EXPECT_EQ(pdisks_to_block(counts, Mode::general, 4),
              (std::vector<PDiskId>{{1, 1000}, {4, 1000}, {5, 1000}, {6, 1000}, {9, 1000}}));
    // Two slots fewer on the source: [3:1000] no longer ends below it.
    EXPECT_EQ(pdisks_to_block(counts, Mode::general, 3),
              (std::vector<PDiskId>{{1, 1000}, {3, 1000}, {4, 1000}, {5, 1000}, {6, 1000}, {9, 1000}}));
    // Off an overpopulated PDisk no target is chosen for the controller.
    EXPECT_EQ(pdisks_to_block(counts, Mode::overpopulated, 4),
              (std::vector<PDiskId>{{1, 1000}, {2, 1000}, {3, 1000}, {4, 1000}, {5, 1000}, {6, 1000}, {9, 1000}}));
}

// Between the pass's snapshot and the steered request an operator changes
// PDisks: those are left out of the request altogether, so that its
// restoring half cannot undo the operator's change.
TEST(BalanceMoves, PDisksWhoseStatusChangedSinceTheSnapshotAreLeftAlone) {
    const TBaseConfig base = steering_layout();
    const LayoutCounts counts = count_layout(base);
    // Written out by hand rather than taken from pdisks_to_block, so that it can hold [2:1000],
    // which general mode would leave open at a source usage of 4.
    const std::vector<PDiskId> blocked = {{1, 1000}, {2, 1000}, {4, 1000}, {6, 1000}, {9, 1000}};
    // The changes and removals are applied to the statuses of the snapshot to form the later read;
    // `expected` lists what may still be blocked, in the order of `blocked`.
    struct Case {
        const char* what;
        std::map<PDiskId, NSorvanBlobStorage::EDriveStatus> changes;  // status now
        // PDisks no longer in the configuration.
        std::vector<PDiskId> gone;
        std::vector<PDiskId> expected;
    };
    const Case cases[] = {
        {"nothing changed", {}, {}, blocked},
        {"marked INACTIVE", {{{1, 1000}, NSorvanBlobStorage::INACTIVE}}, {}, {{2, 1000}, {4, 1000}, {6, 1000}, {9, 1000}}},
        {"marked BROKEN and back from FAULTY",
         {{{2, 1000}, NSorvanBlobStorage::BROKEN}, {{4, 1000}, NSorvanBlobStorage::ACTIVE}},
         {},
         {{1, 1000}, {6, 1000}, {9, 1000}}},
        {"set to the status it had", {{{4, 1000}, NSorvanBlobStorage::FAULTY}}, {}, blocked},
        {"removed", {}, {{9, 1000}}, {{1, 1000}, {2, 1000}, {4, 1000}, {6, 1000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from the snapshot's own statuses, so only the differences named in the
        // case count as changes.
        DriveStatuses fresh = drive_statuses(base);
        for (const auto& [pdisk, status] : c.changes) {
            fresh[pdisk] = status;
        }
        for (const PDiskId& pdisk : c.gone) {
            fresh.erase(pdisk);
        }
        const std::vector<PDiskId> unchanged = unchanged_pdisks(blocked, counts, fresh);
        EXPECT_EQ(unchanged, c.expected);
        // The request restores each PDisk it blocks to the status just read.
        const MoveRequest steered = steered_move(base.vslot(0), unchanged, fresh);
        // The request holds n blocking commands, one reassignment and n restoring ones: five
        // unchanged PDisks make 11 commands.
        const int n = static_cast<int>(unchanged.size());
        ASSERT_EQ(steered.request.command_size(), 2 * n + 1);
        for (int i = 0; i < n; ++i) {
            // The restoring half starts right after the reassignment at index n, in the same order
            // as the blocking half.
            const auto& restore = steered.request.command(n + 1 + i).updatedrivestatus();
            EXPECT_EQ(restore.status(), fresh.at(unchanged[i]));
        }
    }
}

// Checks that the command names the VDisk of the slot by group, generation and position, with no
// target, so that the choice stays with the controller. A failed ASSERT leaves only this helper;
// the calling test goes on.
void expect_reassign_of(const NSorvanBlobStorage::TConfigRequest::TCommand& command, const TVSlot& vslot) {
    ASSERT_TRUE(command.has_reassigngroupdisk()) << command.ShortDebugString();
    const auto& reassign = command.reassigngroupdisk();
    EXPECT_EQ(reassign.groupid(), vslot.groupid());
    EXPECT_EQ(reassign.groupgeneration(), vslot.groupgeneration());
    EXPECT_EQ(reassign.failrealmidx(), vslot.failrealmidx());
    EXPECT_EQ(reassign.faildomainidx(), vslot.faildomainidx());
    EXPECT_EQ(reassign.vdiskidx(), vslot.vdiskidx());
    EXPECT_FALSE(reassign.has_targetpdiskid());
    EXPECT_FALSE(reassign.suppressdonormode());
}

TEST(BalanceMoves, TrialAndSteeredRequestsAreRolledBackAroundOneReassignment) {
    const TBaseConfig base = steering_layout();
    const LayoutCounts counts = count_layout(base);
    // A copy, so the layout stays as built. The four values set below differ from each other, so
    // mixed-up fields would show.
    TVSlot vslot = base.vslot(0);
    vslot.set_groupgeneration(7);
    vslot.set_failrealmidx(1);
    vslot.set_faildomainidx(2);
    vslot.set_vdiskidx(3);

    const MoveRequest trial = trial_move(vslot);
    EXPECT_TRUE(trial.request.rollback());
    EXPECT_EQ(trial.reassign_index, 0);
    ASSERT_EQ(trial.request.command_size(), 1);
    expect_reassign_of(trial.request.command(0), vslot);

    // Includes [4:1000], the FAULTY one, between two ACTIVE PDisks.
    const std::vector<PDiskId> blocked = {{1, 1000}, {4, 1000}, {6, 1000}};
    const MoveRequest steered = steered_move(vslot, blocked, drive_statuses(base));
    EXPECT_TRUE(steered.request.rollback());
    // Commands 0 to 2 block, command 3 reassigns and commands 4 to 6 restore.
    EXPECT_EQ(steered.reassign_index, 3);
    ASSERT_EQ(steered.request.command_size(), 7);
    expect_reassign_of(steered.request.command(3), vslot);
    // Each blocked PDisk goes back to the status it had, FAULTY included.
    const NSorvanBlobStorage::EDriveStatus restored[] = {NSorvanBlobStorage::ACTIVE, NSorvanBlobStorage::FAULTY,
                                                         NSorvanBlobStorage::ACTIVE};
    for (int i = 0; i < 3; ++i) {
        // Looks at both commands of one PDisk: for i = 1, position 1 must mark [4:1000] INACTIVE
        // and position 5 must set it back to FAULTY.
        for (const int position : {i, 4 + i}) {
            SCOPED_TRACE(position);
            const auto& command = steered.request.command(position);
            ASSERT_TRUE(command.has_updatedrivestatus());
            EXPECT_EQ(command.updatedrivestatus().hostkey().nodeid(), std::get<0>(blocked[i]));
            EXPECT_EQ(command.updatedrivestatus().pdiskid(), std::get<1>(blocked[i]));
            EXPECT_EQ(command.updatedrivestatus().status(),
                      position < 3 ? NSorvanBlobStorage::INACTIVE : restored[i]);
        }
    }
}

// The response has three statuses: a success without an item, a refusal with one, and a success
// with two. Only the last yields a reassignment.
TEST(BalanceMoves, OutcomeIsReadFromTheReassignmentStatusOnly) {
    NSorvanBlobStorage::TConfigResponse response;
    response.add_status()->set_success(true);  // no reassigned item
    // Carries an item on purpose: a refused status must give no reassignment even when an item is
    // present.
    auto& refused = *response.add_status();
    refused.set_success(false);
    refused.add_reassigneditem();
    auto& done = *response.add_status();
    done.set_success(true);
    auto& item = *done.add_reassigneditem();
    // The slot ids set here do not reach the result, which keeps only node and PDisk: slot 1005 on
    // [1:1001] is read as {1, 1001}.
    item.mutable_from()->set_nodeid(1);
    item.mutable_from()->set_pdiskid(1001);
    item.mutable_from()->set_vslotid(1005);
    item.mutable_to()->set_nodeid(7);
    item.mutable_to()->set_pdiskid(1000);
    item.mutable_to()->set_vslotid(1000);
    done.add_reassigneditem();  // only the first item counts

    EXPECT_TRUE(succeeded_at(response, 0));
    EXPECT_FALSE(reassignment_at(response, 0));
    EXPECT_FALSE(succeeded_at(response, 1));
    EXPECT_FALSE(reassignment_at(response, 1));
    const auto moved = reassignment_at(response, 2);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->from, (PDiskId{1, 1001}));
    EXPECT_EQ(moved->to, (PDiskId{7, 1000}));
    // Index 3 is one past the last status and must read as a failure rather than be accessed.
    EXPECT_FALSE(succeeded_at(response, 3));
    EXPECT_FALSE(reassignment_at(response, 3));
}

TEST(BalanceMessages, LinesNameSlotsPDisksAndGroups) {
    EXPECT_EQ(checking_text({1, 1000, 1002}, 3),
              "Checking to relocate vdisk from vslot (1, 1000, 1002) on pdisk (1, 1000) with slot usage 3");
    // The limit of 0 stands for a target without an expected count and is printed like any other
    // number.
    EXPECT_EQ(slot_limit_notice_text({1, 1000}, {5, 1001}, 4, 0),
              "NOTICE: Attempted to reassign vdisk from pdisk [1:1000] to pdisk [5:1001] with slot usage 4 and slot "
              "limit 0 on latter");
    EXPECT_EQ(relocated_text({1, 1000}, {5, 1001}, 3, 0),
              "Relocated vdisk from pdisk [1:1000] to pdisk [5:1001] with slot usages (3 -> 0)");
    // The ids are passed in descending order and must be printed ascending.
    EXPECT_EQ(unhealthy_groups_text({2147483650u, 2147483648u}),
              "Skipping vdisks from unhealthy groups: {2147483648, 2147483650}");
    EXPECT_EQ(replication_wait_text(2), "Waiting for 2 pdisks to finish replication...");
}

}  // namespace
}  // namespace vantel::balance
