/*
 * Tests the wipe decisions on snapshots built in memory, without any node to ask. Cluster makes
 * groups with known positions, and tests then change a status, a species or a record before they
 * run the check. The fail-model tests compare verdict and messages, the lookup tests compare
 * pointers into the snapshot, and the report tests pass hand-made JSON. The last test shows that a
 * working map narrowed to the touched groups gives the same verdict as a full one.
 */
#include "lib/change/wipe_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/commands/errors.h"

namespace vantel {
namespace {

using nlohmann::json;
using NSorvanBlobStorage::TBaseConfig;

// Groups of one VDisk per fail domain, every VDisk on its own node.
struct Cluster {
    TBaseConfig base;
    // Kept beside the snapshot, as the check takes pools separately; a test can change a pool's
    // species without touching the group's.
    std::vector<TStoragePool> pools;

    // Adds a group in pool `pool_id` of box 1 (0: no pool) with realms x
    // domains VDisks, all "READY".
    void add_group(std::uint32_t group_id, const std::string& species, std::uint32_t pool_id, std::uint32_t realms,
                   std::uint32_t domains) {
        auto& group = *base.add_group();
        group.set_groupid(group_id);
        group.set_groupgeneration(1);
        group.set_erasurespecies(species);
        group.set_boxid(1);
        group.set_storagepoolid(pool_id);
        // Without a pool record the check has to fall back to the species stored in the group.
        if (pool_id != 0) {
            auto& pool = pools.emplace_back();
            pool.set_boxid(1);
            pool.set_storagepoolid(pool_id);
            pool.set_erasurespecies(species);
        }
        for (std::uint32_t r = 0; r < realms; ++r) {
            for (std::uint32_t d = 0; d < domains; ++d) {
                auto& vslot = *base.add_vslot();
                // The new VSlot is already counted in vslot_size(), so nodes run 1, 2, 3 and on
                // across groups: after a group of eight, the next one starts at node 9. That keeps
                // every VSlot id unique.
                vslot.mutable_vslotid()->set_nodeid(static_cast<std::uint32_t>(base.vslot_size()));
                vslot.mutable_vslotid()->set_pdiskid(1000);
                vslot.mutable_vslotid()->set_vslotid(group_id & 0xff);
                vslot.set_groupid(group_id);
                vslot.set_groupgeneration(1);
                vslot.set_failrealmidx(r);
                vslot.set_faildomainidx(d);
                vslot.set_vdiskidx(0);
                vslot.set_status("READY");
                *group.add_vslotid() = vslot.vslotid();
            }
        }
    }

    // Returns the record itself, so callers can change its status or generation in place. A wrong
    // position throws instead of letting a test go on with some other VSlot.
    TVSlot& vslot_at(std::uint32_t group_id, std::uint32_t realm, std::uint32_t domain) {
        for (auto& vslot : *base.mutable_vslot()) {
            if (vslot.groupid() == group_id && vslot.failrealmidx() == realm && vslot.faildomainidx() == domain) {
                return vslot;
            }
        }
        throw std::logic_error("no such VSlot");
    }

    // Takes {group, realm, domain} positions. The set holds copies of the records, so changing the
    // snapshot later does not change the set.
    WipeSet wipe(const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>& positions) {
        WipeSet set;
        for (const auto& [group_id, realm, domain] : positions) {
            const TVSlot& vslot = vslot_at(group_id, realm, domain);
            set.emplace(wipe_key_of(vslot), vslot);
        }
        return set;
    }

    // Builds the pool map and the working map anew on each call, so changes made to `base` or
    // `pools` just before are seen.
    WipeFailModelCheck check(const WipeSet& wipe_set) const {
        return check_wipe_fail_model(base, build_storage_pools_map(pools), working_map_from_status(base), wipe_set);
    }
};

// 2147483649 in decimal, which is how the messages print it.
constexpr std::uint32_t kBlock = 0x80000001;
constexpr std::uint32_t kMirror = 0x80000002;

TEST(WipeFailModelTest, ComparesEachTouchedGroupBeforeAndAfter) {
    struct Case {
        std::string name;
        std::vector<std::string> not_ready;  // "realm:domain" of kBlock members already down
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> wiped;
        std::vector<std::string> messages;
    };
    const std::string lose = "Group 2147483649 will lose its data during the operation";
    const std::string degraded = "Group 2147483649 will remain degraded after the operation";
    // Eight disks of block-4-2 may lose two: 6 working passes, 5 does not. With two down, wiping a
    // third goes from 6 to 5 and loses data, while wiping a down one stays at 6 and passes. With
    // three down, wiping one of those stays at 5, hence "remain degraded". In the last case kBlock
    // is just as broken, but the wipe is in kMirror, so kBlock is not judged.
    const std::vector<Case> cases = {
        {"one_of_eight", {}, {{kBlock, 0, 0}}, {}},
        {"two_of_eight", {}, {{kBlock, 0, 0}, {kBlock, 0, 5}}, {}},
        {"three_of_eight", {}, {{kBlock, 0, 0}, {kBlock, 0, 3}, {kBlock, 0, 5}}, {lose}},
        {"third_loss_with_two_down", {"0:1", "0:2"}, {{kBlock, 0, 7}}, {lose}},
        {"wiping_a_down_disk_again", {"0:1", "0:2"}, {{kBlock, 0, 1}}, {}},
        {"already_below_model", {"0:1", "0:2", "0:3"}, {{kBlock, 0, 3}}, {degraded}},
        {"other_group_only", {"0:1", "0:2", "0:3"}, {{kMirror, 1, 1}}, {}},
    };
    for (const Case& c : cases) {
        Cluster cluster;
        cluster.add_group(kBlock, "block-4-2", 1, 1, 8);
        cluster.add_group(kMirror, "mirror-3-dc", 2, 3, 3);
        for (const std::string& position : c.not_ready) {
            // Skips the leading "0:" and reads the domain, so the realm in these texts must be the
            // single digit 0.
            cluster.vslot_at(kBlock, 0, std::stoul(position.substr(2))).set_status("ERROR");
        }
        const WipeFailModelCheck check = cluster.check(cluster.wipe(c.wiped));
        EXPECT_EQ(check.passed, c.messages.empty()) << c.name;
        EXPECT_EQ(check.messages, c.messages) << c.name;
    }
}

TEST(WipeFailModelTest, ReportsGroupsInSnapshotOrderAndJudgesMirror3dcByRealm) {
    Cluster cluster;
    // Added first although its id is the higher one. The wipe set sorts kBlock first, so the
    // expected messages can only follow the order of the snapshot.
    cluster.add_group(kMirror, "mirror-3-dc", 2, 3, 3);
    cluster.add_group(kBlock, "block-4-2", 1, 1, 8);
    // A whole realm of the mirror group is fine; one more in a second realm too.
    EXPECT_TRUE(
        cluster.check(cluster.wipe({{kMirror, 0, 0}, {kMirror, 0, 1}, {kMirror, 0, 2}, {kMirror, 2, 1}})).passed);
    // The mirror group loses three disks here, fewer than the four above, but one in each realm,
    // and that breaks it. kBlock loses three of eight.
    const WipeFailModelCheck check = cluster.check(cluster.wipe(
        {{kBlock, 0, 0}, {kBlock, 0, 1}, {kBlock, 0, 2}, {kMirror, 0, 0}, {kMirror, 1, 0}, {kMirror, 2, 0}}));
    EXPECT_EQ(check.messages, (std::vector<std::string>{"Group 2147483650 will lose its data during the operation",
                                                        "Group 2147483649 will lose its data during the operation"}));
}

TEST(WipeFailModelTest, SpeciesComesFromThePoolThenFromTheGroup) {
    Cluster cluster;
    cluster.add_group(kBlock, "block-4-2", 1, 1, 4);
    // Two lost disks are within block-4-2, as two_of_eight above shows, but not within mirror-3.
    // The failure therefore shows that the pool's species was used and not the group's.
    cluster.pools.front().set_erasurespecies("mirror-3");  // the pool is what counts
    EXPECT_FALSE(cluster.check(cluster.wipe({{kBlock, 0, 0}, {kBlock, 0, 1}})).passed);

    Cluster static_group;
    // Pool id 0 adds no pool, so "mirror-3" is read from the group. One lost domain is accepted
    // and two are not.
    static_group.add_group(1, "mirror-3", 0, 1, 4);
    EXPECT_TRUE(static_group.check(static_group.wipe({{1, 0, 2}})).passed);
    EXPECT_FALSE(static_group.check(static_group.wipe({{1, 0, 2}, {1, 0, 3}})).passed);
}

TEST(WipeFailModelTest, RefusesToJudgeWhatItCannotKnow) {
    Cluster unknown_species;
    // The pool does name a species, so erasure_of returns it without complaint; the error comes
    // from the fail model, which does not know it.
    unknown_species.add_group(kBlock, "mirror-2", 1, 1, 2);
    try {
        unknown_species.check(unknown_species.wipe({{kBlock, 0, 0}}));
        FAIL() << "no error";
    } catch (const GeneralError& e) {
        EXPECT_STREQ(e.what(), "unexpected erasure type mirror-2");
    }

    Cluster lost_member;
    lost_member.add_group(kBlock, "block-4-2", 1, 1, 8);
    const WipeSet wipe_set = lost_member.wipe({{kBlock, 0, 0}});
    // Drops the record of the eighth member, not of the wiped one. The group still lists that
    // member, so its place and state are unknown and the check must throw rather than judge seven
    // disks.
    lost_member.base.mutable_vslot()->RemoveLast();
    EXPECT_THROW(lost_member.check(wipe_set), GeneralError);
}

TEST(WipeIdLookupTest, FindsBothFormsInLowerCaseHexOnly) {
    Cluster cluster;
    cluster.add_group(0x8000000a, "mirror-3", 1, 1, 2);
    cluster.add_group(0x8000000b, "mirror-3", 2, 1, 2);
    // Only the second VSlot moves to generation 3. Its text with generation 1 must then find
    // nothing, while the form with "_" still finds it.
    cluster.vslot_at(0x8000000a, 0, 1).set_groupgeneration(3);
    const TVSlot* first = &cluster.vslot_at(0x8000000a, 0, 0);
    const TVSlot* second = &cluster.vslot_at(0x8000000a, 0, 1);
    const TVSlot* other = &cluster.vslot_at(0x8000000b, 0, 1);
    struct Case {
        std::string text;
        const TVSlot* vslot;
    };
    const std::vector<Case> cases = {
        {"[8000000a:_:0:1:0]", second},
        {"[8000000a:3:0:1:0]", second},
        {"[8000000a:1:0:0:0]", first},
        {"[8000000b:_:0:1:0]", other},
        {"[8000000A:_:0:1:0]", nullptr},   // the hex digits as written, lower case
        {"[8000000a:1:0:1:0]", nullptr},   // another generation
        {"[8000000a:_:0:01:0]", nullptr},  // a number as written
        {"[8000000a:_:0:1:0] ", nullptr},  // the text whole
        {"[8000000a:_:0:2:0]", nullptr},   // no such position
        {"[0000000a:_:0:1:0]", nullptr},   // no such group
        {"[8000000a]", nullptr},
        {"8000000a:_:0:1:0", nullptr},
        {"", nullptr},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) {
        texts.push_back(c.text);
    }
    // All texts go in one call, so hits and misses are mixed; each result must stand at the index
    // of its text.
    const std::vector<const TVSlot*> found = find_wipe_vslots(cluster.base, texts);
    // An assertion that stops the test, because the loop below indexes `found` by the cases.
    ASSERT_EQ(found.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(found[i], cases[i].vslot) << cases[i].text;
    }
}

TEST(WipeIdLookupTest, LaterVSlotWithTheSameIdWins) {
    Cluster cluster;
    cluster.add_group(0x80000003, "mirror-3", 1, 1, 1);
    auto& copy = *cluster.base.add_vslot();
    copy = cluster.base.vslot(0);
    // The copy differs from the first VSlot in its node alone, so both records produce the same
    // two texts and the node tells which one was returned.
    copy.mutable_vslotid()->set_nodeid(99);
    const auto found = find_wipe_vslots(cluster.base, {"[80000003:_:0:0:0]", "[80000003:1:0:0:0]"});
    ASSERT_EQ(found.size(), 2u);
    for (const TVSlot* vslot : found) {
        ASSERT_NE(vslot, nullptr);
        EXPECT_EQ(vslot->vslotid().nodeid(), 99u);
    }
}

TEST(VDiskReportTest, WorkingOnlyWhenOkAndReplicated) {
    const VSlotId id{3, 1000, 5};
    // The slot's entry after an entry of another slot of the same PDisk.
    auto report = [](const json& fields) {
        json entry = {{"NodeId", 3}, {"PDiskId", 1000}, {"VDiskSlotId", 5}};
        entry.update(fields);
        // Has neither VDiskState nor Replicated, so reading its state instead of skipping it would
        // throw.
        json other = {{"NodeId", 3}, {"PDiskId", 1000}, {"VDiskSlotId", 6}};
        json list = json::array({other, entry});
        return json{{"VDiskStateInfo", list}};
    };
    EXPECT_TRUE(vdisk_working_in_report(report({{"VDiskState", "OK"}, {"Replicated", true}}), id));
    EXPECT_FALSE(vdisk_working_in_report(report({{"VDiskState", "OK"}, {"Replicated", false}}), id));
    // Text instead of a boolean does not count as replicated.
    EXPECT_FALSE(vdisk_working_in_report(report({{"VDiskState", "OK"}, {"Replicated", "true"}}), id));
    EXPECT_FALSE(vdisk_working_in_report(report({{"VDiskState", "Initial"}, {"Replicated", true}}), id));
    // The state is "OK", so Replicated is looked up, and its absence throws instead of reading as
    // false.
    EXPECT_ANY_THROW(vdisk_working_in_report(report({{"VDiskState", "OK"}}), id));
}

TEST(VDiskReportTest, TheSlotMustBeReportedExactlyOnce) {
    const json entry = {
        {"NodeId", 3}, {"PDiskId", 1000}, {"VDiskSlotId", 5}, {"VDiskState", "OK"}, {"Replicated", true}};
    struct Case {
        json report;
        std::string error;
    };
    // A report without the list and one with an empty list give the same error. Two equal entries
    // are refused even though they agree.
    for (const Case& c : {Case{json::object(), "No matching VDisks"},
                          Case{json{{"VDiskStateInfo", json::array()}}, "No matching VDisks"},
                          Case{json{{"VDiskStateInfo", {entry, entry}}}, "Too many matching VDisks"}}) {
        try {
            vdisk_working_in_report(c.report, {3, 1000, 5});
            // Records the failure without leaving the test, so the remaining reports are still
            // tried.
            ADD_FAILURE() << "no error for " << c.report.dump();
        } catch (const GeneralError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

TEST(WorkingMapTest, OnlyReadySlotsWork) {
    Cluster cluster;
    cluster.add_group(kBlock, "block-4-2", 1, 1, 3);
    cluster.vslot_at(kBlock, 0, 1).set_status("REPLICATING");
    // An empty status is not "READY", so the slot gets a false entry; it is not left out, and the
    // size stays 3.
    cluster.vslot_at(kBlock, 0, 2).clear_status();
    const VSlotWorkingMap working = working_map_from_status(cluster.base);
    ASSERT_EQ(working.size(), 3u);
    EXPECT_TRUE(working.at(get_vslot_id(cluster.vslot_at(kBlock, 0, 0).vslotid())));
    EXPECT_FALSE(working.at(get_vslot_id(cluster.vslot_at(kBlock, 0, 1).vslotid())));
    EXPECT_FALSE(working.at(get_vslot_id(cluster.vslot_at(kBlock, 0, 2).vslotid())));
}

// The check reads the members of the touched groups only: a working map of
// those members judges every case as the map of all VSlots does.
TEST(WorkingMapTest, MembersOfTouchedGroupsSuffice) {
    Cluster cluster;
    cluster.add_group(kBlock, "block-4-2", 1, 1, 8);
    cluster.add_group(kMirror, "mirror-3", 2, 1, 3);
    // No wipe set names this group, so its members must never appear in the narrowed map.
    cluster.add_group(0x80000003, "mirror-3", 3, 1, 3);
    cluster.vslot_at(kBlock, 0, 1).set_status("ERROR");
    cluster.vslot_at(kMirror, 0, 2).set_status("ERROR");
    const auto pools = build_storage_pools_map(cluster.pools);
    // The second set takes kBlock from 7 working disks to 5, so a failing verdict is compared as
    // well. The empty set touches no group: no members, an empty working map, and a check that
    // passes.
    const std::vector<WipeSet> wipe_sets = {
        cluster.wipe({{kBlock, 0, 0}}),
        cluster.wipe({{kBlock, 0, 0}, {kBlock, 0, 2}}),
        cluster.wipe({{kMirror, 0, 0}}),
        cluster.wipe({{kBlock, 0, 3}, {kMirror, 0, 1}}),
        {},
    };
    for (const WipeSet& wipe_set : wipe_sets) {
        const std::set<VSlotId> members = members_of_touched_groups(cluster.base, wipe_set);
        // Worked out from the group ids in the wipe keys, while the function under test matches
        // VSlot ids, so the two reach the set by different ways.
        std::set<VSlotId> expected;
        for (const auto& group : cluster.base.group()) {
            bool touched = false;
            for (const auto& [key, vslot] : wipe_set) {
                touched = touched || std::get<0>(key) == group.groupid();
            }
            for (const auto& id : group.vslotid()) {
                if (touched) {
                    expected.insert(get_vslot_id(id));
                }
            }
        }
        EXPECT_EQ(members, expected);
        // Passing the address matters for the empty set: a null pointer would select every VSlot.
        const VSlotWorkingMap working = working_map_from_status(cluster.base, &members);
        EXPECT_EQ(working.size(), members.size());
        const WipeFailModelCheck narrow = check_wipe_fail_model(cluster.base, pools, working, wipe_set);
        const WipeFailModelCheck whole = cluster.check(wipe_set);
        EXPECT_EQ(narrow.passed, whole.passed);
        EXPECT_EQ(narrow.messages, whole.messages);
    }
}

}  // namespace
}  // namespace vantel
