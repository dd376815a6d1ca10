// What a group of each erasure species survives, and the health that follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "proto/blobstorage_config.pb.h"

namespace sim::ctl {

using Health = NSorvanBlobStorage::TGroupStatus::E;

// One VDisk of a group: its fail domain and whether it works.
struct MemberState {
    uint32_t realm = 0;
    uint32_t domain = 0;
    bool working = true;
};

// Whether a group keeps its data with these members. A fail domain has
// failed when any of its VDisks does not work. Species the controller does
// not know survive no failure.
bool keeps_data(const std::string& species, const std::vector<MemberState>& members);

// FULL with nothing failed; DISINTEGRATED when data may be lost; DEGRADED
// when one more failed fail domain would lose data; PARTIAL otherwise.
Health group_health(const std::string& species, const std::vector<MemberState>& members);

}  // namespace sim::ctl
