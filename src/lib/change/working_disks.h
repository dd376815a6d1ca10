#pragma once

// Before PDisks are marked BROKEN, each disk's own node is asked whether the
// disk still works: a working disk must not be declared broken by mistake.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/common/ids.h"

namespace vantel {

struct WorkingDiskCandidate {
    PDiskId id;
    std::string host;  // host name of the PDisk's node
    std::string path;
};

// The node's own "pdiskinfo" report; throws when the node cannot be asked.
using PDiskInfoFetcher = std::function<nlohmann::json(const std::string& host)>;

struct WorkingDiskCheck {
    bool passed = true;
    std::string error_text;  // one line per problem, each ending with a line break
};

// Passes when every PDisk is reported in an error state (or, with
// unavail_as_offline, its node cannot be asked). Each PDisk costs one
// question to its node, in ascending id order.
WorkingDiskCheck check_working_disks(std::vector<WorkingDiskCandidate> pdisks, bool unavail_as_offline,
                                     const PDiskInfoFetcher& fetch_pdisk_info);

// The report of the node that hosts `host`, asked for itself only (not
// cached, every attempt to that host).
nlohmann::json fetch_own_pdisk_info(const std::string& host);

}  // namespace vantel
