// box list, node list and device list against the simulator.

#include <gtest/gtest.h>

#include "tests/listing_support.h"

namespace vantel::testing {
namespace {

// Pins down what three listing commands print for one fixed inventory, mostly as pairs of an
// argument list and the expected output. The tests run the tool through the inherited sim handle,
// and expect_listings takes such pairs. Two tests look past the text: one expects an option to be
// refused, the other reads back the requests that the simulator recorded. Because the expected
// rows are derived from the same inventory, a change to that scenario means recalculating them in
// several tests together.
class BoxNodeDeviceList : public ScenarioSuite<INVENTORY_SCENARIO> {};

// PDisks come as box 1 SSD, box 2 NVME, box 1 ROT, box 1 SSD, box 2 SSD,
// box 1 ROT (drive status unset, i.e. UNKNOWN): rows keep each box together.
TEST_F(BoxNodeDeviceList, BoxListHasARowPerBoxAndType) {
    // The sizes are sums over the PDisks of a box and type. Box 1 SSD holds disks of 1000000 and
    // 2000000 bytes with 750000 and 500000 used, so it shows 1250000 of 3000000, or 41.7%. A group
    // with a TotalSize of 0 shows a usage of 0.0. For box 1 ROT the listed status counters add up
    // to 1 although the total is 2, since the other disk is counted under PDisks_UNKNOWN. Sorting
    // by DiskType leaves the two SSD rows in box order.
    expect_listings(*sim, {
        {{"box", "list"},
         "┌───────┬──────────┬──────────────┐\n"
         "│ BoxId │ DiskType │ PDisks_TOTAL │\n"
         "├───────┼──────────┼──────────────┤\n"
         "│ 1     │ SSD      │ 2            │\n"
         "│ 1     │ ROT      │ 2            │\n"
         "│ 2     │ NVME     │ 1            │\n"
         "│ 2     │ SSD      │ 1            │\n"
         "└───────┴──────────┴──────────────┘\n"},
        {{"box", "list", "--show-pdisk-status", "--format", "tsv"},
         "BoxId\tDiskType\tPDisks_TOTAL\tPDisks_ACTIVE\tPDisks_INACTIVE\tPDisks_BROKEN\tPDisks_FAULTY\t"
         "PDisks_TO_BE_REMOVED\n"
         "1\tSSD\t2\t2\t0\t0\t0\t0\n"
         "1\tROT\t2\t0\t1\t0\t0\t0\n"
         "2\tNVME\t1\t0\t0\t1\t0\t0\n"
         "2\tSSD\t1\t1\t0\t0\t0\t0\n"},
        {{"box", "list", "--show-pdisk-usage", "-H", "--format", "csv"},
         "BoxId,DiskType,PDisks_TOTAL,Usage,AvailableSize,UsedSize,TotalSize\n"
         "1,SSD,2,41.7%,1.67 MiB,1.19 MiB,2.86 MiB\n"
         "1,ROT,2,0.0%,0,0,0\n"
         "2,NVME,1,0.0%,2.86 MiB,0,2.86 MiB\n"
         "2,SSD,1,0.0%,3.81 MiB,0,3.81 MiB\n"},
        // The UNKNOWN counter is not a listed column: it comes last.
        {{"box", "list", "-A", "--format", "csv"},
         "BoxId,DiskType,PDisks_TOTAL,PDisks_ACTIVE,PDisks_INACTIVE,PDisks_BROKEN,PDisks_FAULTY,PDisks_TO_BE_REMOVED,"
         "Usage,AvailableSize,UsedSize,TotalSize,PDisks_UNKNOWN\n"
         "1,SSD,2,2,0,0,0,0,0.4166666666666667,1750000,1250000,3000000,\n"
         "1,ROT,2,0,1,0,0,0,0.0,0,0,0,1\n"
         "2,NVME,1,0,0,1,0,0,0.0,3000000,0,3000000,\n"
         "2,SSD,1,1,0,0,0,0,0.0,4000000,0,4000000,\n"},
        {{"box", "list", "--format", "json", "--sort-by", "DiskType"},
         "[\n"
         "  {\n    \"BoxId\": 2,\n    \"DiskType\": \"NVME\",\n    \"PDisks_TOTAL\": 1\n  },\n"
         "  {\n    \"BoxId\": 1,\n    \"DiskType\": \"ROT\",\n    \"PDisks_TOTAL\": 2\n  },\n"
         "  {\n    \"BoxId\": 1,\n    \"DiskType\": \"SSD\",\n    \"PDisks_TOTAL\": 2\n  },\n"
         "  {\n    \"BoxId\": 2,\n    \"DiskType\": \"SSD\",\n    \"PDisks_TOTAL\": 1\n  }\n"
         "]"},
    });
}

TEST_F(BoxNodeDeviceList, NodeListShowsEveryNode) {
    // Node 3 has no data centre or rack, which must give empty cells, and empty strings in JSON,
    // not NULL. The sorted case needs both keys: by IcPort and then NodeId the order is 1, 3, 2,
    // and --reverse turns it into 2, 3, 1.
    expect_listings(*sim, {
        {{"node", "list"},
         "┌────────┬────────────┬────────────────┬────────┬──────┬────────┐\n"
         "│ NodeId │ NodeType   │ FQDN           │ IcPort │ DC   │ Rack   │\n"
         "├────────┼────────────┼────────────────┼────────┼──────┼────────┤\n"
         "│ 1      │ NT_STATIC  │ host-a.example │ 19001  │ dc-1 │ rack-1 │\n"
         "│ 2      │ NT_DYNAMIC │ host-a.example │ 19002  │ dc-1 │ rack-2 │\n"
         "│ 3      │ NT_DYNAMIC │ host-b.example │ 19001  │      │        │\n"
         "└────────┴────────────┴────────────────┴────────┴──────┴────────┘\n"},
        {{"node", "list", "--format", "tsv", "--no-header", "--sort-by", "IcPort,NodeId", "--reverse"},
         "2\tNT_DYNAMIC\thost-a.example\t19002\tdc-1\track-2\n"
         "3\tNT_DYNAMIC\thost-b.example\t19001\t\t\n"
         "1\tNT_STATIC\thost-a.example\t19001\tdc-1\track-1\n"},
        {{"node", "list", "--format", "json", "--columns", "NodeId", "DC", "Rack"},
         "[\n"
         "  {\n    \"NodeId\": 1,\n    \"DC\": \"dc-1\",\n    \"Rack\": \"rack-1\"\n  },\n"
         "  {\n    \"NodeId\": 2,\n    \"DC\": \"dc-1\",\n    \"Rack\": \"rack-2\"\n  },\n"
         "  {\n    \"NodeId\": 3,\n    \"DC\": \"\",\n    \"Rack\": \"\"\n  }\n"
         "]"},
        {{"node", "list", "--format", "csv", "--columns", "FQDN", "IcPort"},
         "FQDN,IcPort\nhost-a.example,19001\nhost-a.example,19002\nhost-b.example,19001\n"},
    });
}

// The node table has no sizes to convert, so -H is refused here, while device list accepts it
// without effect.
TEST_F(BoxNodeDeviceList, NodeListHasNoHumanReadableOption) {
    const ProcessResult result = sim->vantel({"node", "list", "-H"});
    EXPECT_EQ(result.exit_status, 1);
    // An exit status of 1 could come from another failure, so the message must also name the
    // option.
    EXPECT_NE(result.stderr_text.find("-H"), std::string::npos) << result.stderr_text;
}

// One drive of each storage status: expected and added by the tool,
// expected with the life stage FREE or REMOVED_BY_VANTEL (both count as
// added by the box definition), and expected by no PDisk.
TEST_F(BoxNodeDeviceList, DeviceListShowsStorageStatus) {
    // Shared by the runs with and without -H, so both are held to the same text. SER-FREE belongs
    // to no PDisk, hence NULL as its NodeId:PDiskId, yet it still has a node, a Guid and a BoxId
    // of 0. SER-B shows a NULL Guid although its PDisk has one in pdisk list.
    const std::string all =
        "SerialNumber,FQDN,Path,Type,StorageStatus,NodeId:PDiskId,NodeId,Guid,BoxId\n"
        "SER-A,host-a.example,/dev/disk/a,SSD,PDISK_ADDED_BY_VANTEL,[1:1000],1,111,1\n"
        "SER-B,host-a.example,/dev/disk/b,ROT,PDISK_ADDED_BY_DEFINE_BOX,[1:1001],1,NULL,1\n"
        "SER-D,host-b.example,/dev/disk/a,NVME,PDISK_ADDED_BY_DEFINE_BOX,[3:1000],3,444,2\n"
        "SER-FREE,host-a.example,/dev/disk/c,NVME,FREE,NULL,2,999,0\n";
    // In JSON a known Guid is a number and an absent one is the string "NULL", so readers of that
    // column must accept both types. Sorting by StorageStatus compares the names as text, which
    // puts FREE first, and SER-B and SER-D, which tie, stay in their unsorted order.
    expect_listings(*sim, {
        {{"device", "list"},
         "┌──────────────┬────────────────┬─────────────┬──────┬───────────────────────────┬────────────────┐\n"
         "│ SerialNumber │ FQDN           │ Path        │ Type │ StorageStatus             │ NodeId:PDiskId │\n"
         "├──────────────┼────────────────┼─────────────┼──────┼───────────────────────────┼────────────────┤\n"
         "│ SER-A        │ host-a.example │ /dev/disk/a │ SSD  │ PDISK_ADDED_BY_VANTEL     │ [1:1000]       │\n"
         "│ SER-B        │ host-a.example │ /dev/disk/b │ ROT  │ PDISK_ADDED_BY_DEFINE_BOX │ [1:1001]       │\n"
         "│ SER-D        │ host-b.example │ /dev/disk/a │ NVME │ PDISK_ADDED_BY_DEFINE_BOX │ [3:1000]       │\n"
         "│ SER-FREE     │ host-a.example │ /dev/disk/c │ NVME │ FREE                      │ NULL           │\n"
         "└──────────────┴────────────────┴─────────────┴──────┴───────────────────────────┴────────────────┘\n"},
        {{"device", "list", "-A", "--format", "csv"}, all},
        // There is no unit map: -H changes nothing.
        {{"device", "list", "-A", "-H", "--format", "csv"}, all},
        {{"device", "list", "--format", "json", "--columns", "SerialNumber", "Guid"},
         "[\n"
         "  {\n    \"SerialNumber\": \"SER-A\",\n    \"Guid\": 111\n  },\n"
         "  {\n    \"SerialNumber\": \"SER-B\",\n    \"Guid\": \"NULL\"\n  },\n"
         "  {\n    \"SerialNumber\": \"SER-D\",\n    \"Guid\": 444\n  },\n"
         "  {\n    \"SerialNumber\": \"SER-FREE\",\n    \"Guid\": 999\n  }\n"
         "]"},
        {{"device", "list", "--format", "tsv", "--columns", "SerialNumber", "StorageStatus", "--sort-by",
          "StorageStatus"},
         "SerialNumber\tStorageStatus\n"
         "SER-FREE\tFREE\n"
         "SER-B\tPDISK_ADDED_BY_DEFINE_BOX\n"
         "SER-D\tPDISK_ADDED_BY_DEFINE_BOX\n"
         "SER-A\tPDISK_ADDED_BY_VANTEL\n"},
    });
}

TEST_F(BoxNodeDeviceList, DeviceListAsksForDevicesInItsOnlyRequest) {
    // Requests recorded before this run would otherwise be counted with its own.
    sim->clear_request_log();
    const ProcessResult result = sim->vantel({"device", "list"});
    ASSERT_EQ(result.exit_status, 0) << result.stderr_text;
    const auto requests = controller_requests(*sim);
    // Fatal on purpose, as are the next two checks: the lines below index into the request and its
    // commands, which must exist first.
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].command_size(), 2);
    ASSERT_TRUE(requests[0].command(0).has_querybaseconfig());
    // The base config query has to ask for devices explicitly with this flag, and the listing
    // above is built from that answer.
    EXPECT_TRUE(requests[0].command(0).querybaseconfig().retrievedevices());
    // The storage pools travel as the second command of the same request, so no second round trip
    // is made. The check fixes the order of the commands as well as their number.
    EXPECT_TRUE(requests[0].command(1).has_readstoragepool());
}

}  // namespace
}  // namespace vantel::testing
