// "pages_fail" fails every page of its VDisk, whichever server path
// answers it, and no page of the VDisk beside it.
#include <gtest/gtest.h>

#include "sim/http_server.h"
#include "sim/scenario.h"

namespace sim {
namespace {

// Node 1 holds VSlot 1000 (failing) and 1001 (healthy) of one group.
const char* kScenario = R"({
  "base_config": {
    "Node": [ {"NodeId": 1, "HostKey": {"Fqdn": "127.0.1.1"}} ],
    "PDisk": [ {"NodeId": 1, "PDiskId": 1, "BoxId": "1"} ],
    "VSlot": [
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1000}, "GroupId": 2147483648, "Status": "READY"},
      {"VSlotId": {"NodeId": 1, "PDiskId": 1, "VSlotId": 1001}, "GroupId": 2147483648, "FailDomainIdx": 1,
       "Status": "READY"} ],
    "Group": [ {"GroupId": 2147483648, "ErasureSpecies": "mirror-3", "BoxId": "1", "StoragePoolId": "1"} ]
  },
  "nodes": { "1": {"vdisks": {"1:1000": {"pages_fail": true}}} }
})";

TEST(PagesFail, EveryPageOfTheVDiskFailsAndOnlyThose) {
    // The state is built once and read by every request below. The scenario has no "tablets" key,
    // so load_scenario_text adds default tablets along with the rest of the derived state.
    SharedState shared;
    shared.state = load_scenario_text(kScenario);
    ServeContext ctx;
    ctx.shared = &shared;

    struct Case {
        const char* kind;
        const char* host;
        std::string target;  // with %u for the VSlotId
    };
    const Case cases[] = {
        {"efficiency", "127.0.1.1", "/actors/vdisks/vdisk000000001_00000%u"},
        {"statistics", "127.0.1.1", "/actors/vdisks/vdisk000000001_00000%u?type=stat&dbname=LogoBlobs"},
        {"blobindexstat", "127.0.0.1", "/vdisk/json/blobindexstat?node_id=1&pdisk_id=1&vslot_id=%u"},
        {"getblob", "127.0.1.1",
         "/vdisk/json/getblob?node_id=1&pdisk_id=1&vslot_id=%u&from=[0:0:0:0:0:0:0]&to=[1:0:0:0:0:0:0]&internals=yes"},
        {"vdisk_stream", "127.0.1.1", "/vdisk_stream?pdiskId=1&vdiskSlotId=%u&sessionId=s%u"},
    };
    for (const auto& c : cases) {
        for (const unsigned slot : {1000u, 1001u}) {
            std::string target = c.target;
            // Every %u is replaced, since vdisk_stream has two. The loop ends because the digits
            // put in never contain "%u". Slot 1000 after the five zeros gives the nine-digit
            // 000001000.
            for (size_t at; (at = target.find("%u")) != std::string::npos;) target.replace(at, 2, std::to_string(slot));
            SCOPED_TRACE(std::string(c.kind) + " " + target);
            const auto answer = answer_http(ctx, c.host, "GET", target, std::nullopt, "");
            if (slot == 1000) {
                EXPECT_EQ(answer.status, 500);
                // The exact body tells the simulated failure from a 500 with some other cause.
                EXPECT_EQ(answer.body, "simulated failure\n");
            } else {
                // The same target succeeding for the neighbour shows that it is well formed, so
                // the 500 above comes from the pages_fail mark and not from the request.
                EXPECT_EQ(answer.status, 200) << answer.body;
            }
        }
    }
}

}  // namespace
}  // namespace sim
