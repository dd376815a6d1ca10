/*
 * Builds small snapshots, makes a PDiskTable of each and reads every place back against the record
 * it came from. The expected values are taken from the message itself, with statuses named by
 * enum_name.
 */
#include "lib/listing/pdisk_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/listing/listing_cells.h"

namespace vantel::listing {
namespace {

using NSorvanBlobStorage::TBaseConfig;

// Statuses are plain ints so that a case can hold numbers outside the enums, such as 999 and -7.
struct PDiskCase {
    std::uint64_t box;
    int drive;
    int decommit;
    std::string path;
};

// Every PDisk shows what its own record holds: statuses by name (a number
// the schema does not name as its number), box and path, however the
// combinations repeat and whatever the paths' lengths.
TEST(PDiskTable, EachPlaceShowsItsRecord) {
    // The third snapshot shares one combination between records 0 and 3, so its kinds are numbered
    // 0, 1, 2, 0, 3, 4. Its paths start at 0, 33, 33, 35, 335 and 346: the empty path takes no
    // room and shares its start with the next one.
    const std::vector<std::vector<PDiskCase>> snapshots = {
        {},
        {{1, NSorvanBlobStorage::ACTIVE, NSorvanBlobStorage::DECOMMIT_NONE, "/dev/disk/a"}},
        {
            {1, NSorvanBlobStorage::ACTIVE, NSorvanBlobStorage::DECOMMIT_NONE, "/dev/disk/by-partlabel/storage_01"},
            {2, NSorvanBlobStorage::ACTIVE, NSorvanBlobStorage::DECOMMIT_NONE, ""},
            {1, NSorvanBlobStorage::INACTIVE, NSorvanBlobStorage::DECOMMIT_PENDING, "/b"},
            {1, NSorvanBlobStorage::ACTIVE, NSorvanBlobStorage::DECOMMIT_NONE, std::string(300, 'p')},
            {18446744073709551615u, 999, -7, "/dev/disk/a"},
            {1, 999, NSorvanBlobStorage::DECOMMIT_PENDING, "x"},
        },
    };
    for (std::size_t s = 0; s < snapshots.size(); ++s) {
        TBaseConfig base;
        for (const PDiskCase& c : snapshots[s]) {
            auto& pdisk = *base.add_pdisk();
            pdisk.set_boxid(c.box);
            pdisk.set_drivestatus(static_cast<NSorvanBlobStorage::EDriveStatus>(c.drive));
            pdisk.set_decommitstatus(static_cast<NSorvanBlobStorage::EDecommitStatus>(c.decommit));
            pdisk.set_path(c.path);
        }
        // Built only once all records are in, since the table gathers its cells in the
        // constructor.
        const PDiskTable table(base);
        for (int place = 0; place < base.pdisk_size(); ++place) {
            SCOPED_TRACE(std::to_string(s) + ", place " + std::to_string(place));
            const auto& record = base.pdisk(place);
            EXPECT_EQ(table.drive_status(place), enum_name(record.drivestatus()));
            EXPECT_EQ(table.decommit_status(place), enum_name(record.decommitstatus()));
            EXPECT_EQ(table.box_id(place), record.boxid());
            EXPECT_EQ(table.path(place), record.path());
        }
    }
}

}  // namespace
}  // namespace vantel::listing
