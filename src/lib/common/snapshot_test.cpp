/*
 * Checks how a snapshot is requested, validated, cached and freed, with handlers on the test
 * transport giving the answers. The fixture's gRPC handler records each request in `requests` and
 * replies with `next_response`, so a test changes the cluster's state by assigning the one and
 * counts fetches by the size of the other. A call served from the cache shows as an unchanged
 * count and the earlier node id. The last two tests look at memory instead: which arena blocks
 * stay kept between snapshots, and that a move leaves the base configuration in place.
 */
#include "lib/common/snapshot.h"

#include <gtest/gtest.h>

#include "lib/common/access_test_support.h"
#include "lib/transport/request_cache.h"
#include "proto/client.pb.h"

namespace vantel {
namespace {

using NSorvanBlobStorage::TConfigResponse;
using testing::AccessTest;

// A good answer to a rollback request: the response as a whole is not marked successful, while
// both status entries are. They follow the order of the commands, base configuration first and
// pools second. The node id serves as a marker that tells which response a snapshot came from.
TConfigResponse snapshot_response(std::uint32_t node_id, bool with_device = false) {
    TConfigResponse response;
    response.set_errordescription("transaction rollback");
    auto* base = response.add_status();
    base->set_success(true);
    auto* node = base->mutable_baseconfig()->add_node();
    node->set_nodeid(node_id);
    node->mutable_hostkey()->set_fqdn("node-" + std::to_string(node_id));
    if (with_device) {
        base->mutable_baseconfig()->add_device()->set_serialnumber("SN1");
    }
    auto* pools = response.add_status();
    pools->set_success(true);
    pools->add_storagepool()->set_name("pool-a");
    pools->add_storagepool()->set_name("pool-b");
    return response;
}

class SnapshotTest : public AccessTest {
protected:
    void SetUp() override {
        AccessTest::SetUp();
        use_endpoints({"127.0.0.1"});
        // The handler reads next_response when a call arrives, not when it is installed, so a test
        // can replace the answer between two fetches.
        transport->on_grpc = [this](const GrpcRequest& call) {
            NSorvanClient::TBlobStorageConfigRequest envelope;
            EXPECT_TRUE(envelope.ParseFromString(call.body));
            requests.push_back(envelope.request());
            NSorvanClient::TResponse response;
            response.set_status(1);
            *response.mutable_blobstorageconfigresponse() = next_response;
            return response.SerializeAsString();
        };
    }

    TConfigResponse next_response = snapshot_response(1);
    std::vector<NSorvanBlobStorage::TConfigRequest> requests;
};

TEST_F(SnapshotTest, OneRollbackRequestWithTwoCommands) {
    const auto snapshot = fetch_base_config_and_storage_pools(true, true);
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_TRUE(request.rollback());
    ASSERT_EQ(request.command_size(), 2);
    EXPECT_TRUE(request.command(0).querybaseconfig().retrievedevices());
    EXPECT_TRUE(request.command(0).querybaseconfig().virtualgroupsonly());
    // The box id sent is the largest 64-bit unsigned value, with all bits set.
    EXPECT_EQ(request.command(1).readstoragepool().boxid(), 18446744073709551615ull);

    // The first status entry fills BaseConfig and the second StoragePools, whose order is kept.
    EXPECT_EQ(snapshot->BaseConfig.node(0).nodeid(), 1u);
    ASSERT_EQ(snapshot->StoragePools.size(), 2u);
    EXPECT_EQ(snapshot->StoragePools[0].name(), "pool-a");
    EXPECT_EQ(snapshot->StoragePools[1].name(), "pool-b");
}

TEST_F(SnapshotTest, ResponseChecks) {
    struct Case {
        const char* name;
        std::function<void(TConfigResponse&)> spoil;
        const char* message;
    };
    // Each case damages a fresh good response in one way. A wrong overall result or number of
    // entries gives an error with empty text; a failed entry gives one that names its command and
    // repeats its description. The first case must fail although both entries succeeded, because
    // success means that the request was not rolled back.
    const Case cases[] = {
        {"applied instead of rolled back", [](TConfigResponse& r) { r.set_success(true); }, ""},
        {"one status entry", [](TConfigResponse& r) { r.mutable_status()->RemoveLast(); }, ""},
        {"three status entries", [](TConfigResponse& r) { r.add_status(); }, ""},
        {"query failed",
         [](TConfigResponse& r) {
             r.mutable_status(0)->set_success(false);
             r.mutable_status(0)->set_errordescription("no base");
         },
         "QueryBaseConfig failed with error: no base"},
        {"pools failed",
         [](TConfigResponse& r) {
             r.mutable_status(1)->set_success(false);
             r.mutable_status(1)->set_errordescription("no pools");
         },
         "ReadStoragePool failed with error: no pools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        next_response = snapshot_response(1);
        c.spoil(next_response);
        try {
            // This relies on the failed fetches before it having stored nothing: a snapshot from
            // the cache would return normally and reach ADD_FAILURE.
            fetch_base_config();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST_F(SnapshotTest, FetchBaseConfigIsCachedWhateverTheFlags) {
    const auto first = fetch_base_config();
    next_response = snapshot_response(2, true);
    // Asks with a different flag than the first call but still gets the stored snapshot, node 1
    // without devices, and sends no request.
    const auto second = fetch_base_config(true);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(second->node(0).nodeid(), 1u);
    EXPECT_EQ(second->device_size(), 0);

    // Once the cache is flushed, the same call fetches again and sees the device of the second
    // response.
    flush_cache();
    EXPECT_EQ(fetch_base_config(true)->device_size(), 1);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(SnapshotTest, UncachedCallsFetchAfreshAndStoreNothing) {
    fetch_base_config();
    next_response = snapshot_response(2);
    // Neither this call nor the next may read the cache or write to it. With the first fetch they
    // make three requests, and the last call below still finds node 1 without a fourth.
    EXPECT_EQ(fetch_base_config(false, false, false)->node(0).nodeid(), 2u);
    EXPECT_EQ(fetch_base_config_and_storage_pools()->BaseConfig.node(0).nodeid(), 2u);
    EXPECT_EQ(requests.size(), 3u);
    // The stored snapshot is untouched.
    EXPECT_EQ(fetch_base_config()->node(0).nodeid(), 1u);
    EXPECT_EQ(requests.size(), 3u);
}

TEST_F(SnapshotTest, DirectCallWithoutCacheArgumentStoresNothing) {
    fetch_base_config_and_storage_pools();
    fetch_base_config();
    // The first call left nothing in the cache, so fetch_base_config had to send a request of its
    // own.
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(SnapshotTest, NodeToFqdnMap) {
    const auto map = fetch_node_to_fqdn_map();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(1), "node-1");
}

TEST_F(SnapshotTest, HttpChannelCarriesTheSameRequest) {
    connection_params().http = true;
    // Over HTTP the body is the bare TConfigRequest and the answer the bare TConfigResponse,
    // without the client envelopes that the gRPC handler unwraps and fills.
    transport->on_http = [this](const HttpRequest& request) {
        NSorvanBlobStorage::TConfigRequest sent;
        EXPECT_TRUE(sent.ParseFromString(request.body.value_or("")));
        requests.push_back(sent);
        return next_response.SerializeAsString();
    };
    EXPECT_EQ(fetch_base_config()->node(0).nodeid(), 1u);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].rollback());
    // Shows that the gRPC channel was not used beside HTTP.
    EXPECT_TRUE(transport->grpc_requests.empty());
}

TEST_F(SnapshotTest, FreedSnapshotLeavesItsBlocksForTheNextOnlyWhileReuseLasts) {
    EXPECT_EQ(SnapshotArenaBlockReuse::kept_bytes(), 0u);
    {
        // Locals are destroyed in reverse order, so `second` is freed while reuse still lasts and
        // `reuse` ends after it. The zero checked after the scope thus also covers giving up the
        // blocks that were kept until then.
        const SnapshotArenaBlockReuse reuse;
        auto first = fetch_base_config_and_storage_pools();
        // Blocks in use by a live snapshot do not count as kept; they do once reset() has freed
        // it.
        EXPECT_EQ(SnapshotArenaBlockReuse::kept_bytes(), 0u);
        first.reset();
        const std::size_t kept = SnapshotArenaBlockReuse::kept_bytes();
        // 64 << 10 is 65536 bytes.
        EXPECT_GE(kept, std::size_t{64} << 10);  // at least the first block

        // The next snapshot, as big, takes them all up again.
        const auto second = fetch_base_config_and_storage_pools();
        EXPECT_EQ(SnapshotArenaBlockReuse::kept_bytes(), 0u);
        EXPECT_EQ(second->BaseConfig.node(0).nodeid(), 1u);
    }
    // The second snapshot went when the scope did, after its reuse: nothing
    // stays kept.
    EXPECT_EQ(SnapshotArenaBlockReuse::kept_bytes(), 0u);
    // Without reuse, a freed snapshot keeps nothing.
    fetch_base_config_and_storage_pools().reset();
    EXPECT_EQ(SnapshotArenaBlockReuse::kept_bytes(), 0u);
}

// The base configuration lives on the snapshot's arena: moving the snapshot
// must keep it where it is and keep its records.
TEST(SnapshotArenaTest, MovedSnapshotKeepsItsBaseConfig) {
    Snapshot first;
    first.BaseConfig.add_pdisk()->set_pdiskid(7);
    first.StoragePools.emplace_back().set_name("pool-a");
    // Taken before the move, so that the address can be compared afterwards. For the pools only
    // the content is checked, not where it lives.
    const auto* base = &first.BaseConfig;
    const Snapshot moved(std::move(first));
    EXPECT_EQ(&moved.BaseConfig, base);
    ASSERT_EQ(moved.BaseConfig.pdisk_size(), 1);
    EXPECT_EQ(moved.BaseConfig.pdisk(0).pdiskid(), 7u);
    ASSERT_EQ(moved.StoragePools.size(), 1u);
    EXPECT_EQ(moved.StoragePools[0].name(), "pool-a");
    EXPECT_NE(moved.BaseConfig.GetArena(), nullptr);
}

}  // namespace
}  // namespace vantel
