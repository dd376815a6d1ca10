// The controller on the simulator's generated cluster: the usual commands of
// the tool work on its layout out of the box.
#include <gtest/gtest.h>

#include "sim/controller/test_fixture.h"
#include "sim/generator.h"

namespace sim::ctl::testing {
namespace {

// Runs commands against a cluster made by the generator with four PDisks per node, instead of one
// assembled by hand. SetUp recomputes the group statuses after replacing the state, so that they
// follow from the generated slots and disks. The tests that move disks and grow pools ask for a
// rollback and judge the response only.
struct GeneratedClusterTest : ::testing::Test {
    Fixture f;
    void SetUp() override {
        GeneratorOptions o;
        o.pdisks_per_node = 4;
        f.state = generate_cluster(o);
        recompute_group_statuses(f.state);
    }
    // Groups without a storage pool id are passed over. It throws when nothing fits, since a
    // reference must refer to some group.
    const TBaseConfig::TGroup& first_group_of(const std::string& species) {
        for (const auto& g : f.state.base.group())
            if (g.erasurespecies() == species && g.storagepoolid()) return g;
        throw std::runtime_error("no group of " + species);
    }
};

TEST_F(GeneratedClusterTest, GroupsStartHealthy) {
    for (const auto& g : f.state.base.group()) {
        EXPECT_EQ(g.operatingstatus(), NSorvanBlobStorage::TGroupStatus::FULL) << g.groupid();
    }
}

TEST_F(GeneratedClusterTest, EveryVDiskOfAPoolGroupCanMove) {
    for (const char* species : {"block-4-2", "mirror-3-dc"}) {
        SCOPED_TRACE(species);
        const auto& group = first_group_of(species);
        TConfigRequest r;
        r.set_rollback(true);
        // The group lists only slot ids, so the matching slot record supplies the generation and
        // the fail domain position that the command needs.
        for (const auto& id : group.vslotid()) {
            for (const auto& slot : f.state.base.vslot()) {
                if (slot.vslotid().nodeid() != id.nodeid() || slot.vslotid().pdiskid() != id.pdiskid() ||
                    slot.vslotid().vslotid() != id.vslotid())
                    continue;
                auto& c = *add(r).mutable_reassigngroupdisk();
                c.set_groupid(slot.groupid());
                c.set_groupgeneration(slot.groupgeneration());
                c.set_failrealmidx(slot.failrealmidx());
                c.set_faildomainidx(slot.faildomainidx());
                c.set_vdiskidx(slot.vdiskidx());
            }
        }
        // All members move in one transaction, so the group checks are relaxed to leave the moves
        // themselves under test.
        r.set_ignoredegradedgroupschecks(true);
        r.set_ignoregroupfailmodelchecks(true);
        const auto response = f.run(r);
        // One status per member also proves that every listed slot id had a record.
        ASSERT_EQ(response.status_size(), group.vslotid_size());
        for (const auto& s : response.status()) EXPECT_TRUE(s.success()) << s.errordescription();
    }
}

TEST_F(GeneratedClusterTest, PoolsGrow) {
    TConfigRequest r;
    // Each pool is copied, so raising its group count leaves the fixture's state alone.
    for (auto pool : f.state.pools) {
        pool.set_numgroups(pool.numgroups() + 1);
        *add(r).mutable_definestoragepool() = pool;
    }
    // The query comes last, so it sees the uncommitted groups and its status index equals the
    // number of pools.
    add_query(r);
    r.set_rollback(true);
    const auto response = f.run(r);
    EXPECT_EQ(response.errordescription(), "transaction rollback");
    EXPECT_EQ(response.status(int(f.state.pools.size())).baseconfig().group_size(),
              f.state.base.group_size() + int(f.state.pools.size()));
}

}  // namespace
}  // namespace sim::ctl::testing
