/*
 * Decides whether all the given PDisks are out of work, judging by the reports of their own hosts.
 * check_working_disks first gets a state for each PDisk through the fetcher it is given, then goes
 * through the PDisks again to collect the complaints. It passes only if no PDisk is working,
 * missing from its report or impossible to determine. fetch_own_pdisk_info makes the real request.
 */
#include "lib/change/working_disks.h"

#include <algorithm>
#include <map>
#include <optional>

#include "lib/transport/fetch.h"

namespace vantel {

namespace {

// `unknown` marks a PDisk whose failure is already in the error text; having no state at all means
// that the report did not mention it.
enum class DiskState { working, not_working, unknown };

std::string label_of(const WorkingDiskCandidate& pdisk) {
    return "PDisk " + std::to_string(std::get<0>(pdisk.id)) + ":" + std::to_string(std::get<1>(pdisk.id)) + " (" +
           pdisk.host + ":" + pdisk.path + ")";
}

// The state the report gives the PDisk, if any; the last matching entry
// decides. Throws when the report cannot be read.
std::optional<DiskState> state_in_report(const nlohmann::json& report, const PDiskId& id) {
    std::optional<DiskState> state;
    if (!report.contains("PDiskStateInfo")) {
        return state;
    }
    for (const nlohmann::json& entry : report.at("PDiskStateInfo")) {
        // Incomplete entries are skipped, so a PDisk listed only that way ends up as not found.
        if (!entry.contains("State") || !entry.contains("NodeId") || !entry.contains("PDiskId")) {
            continue;
        }
        if (entry.at("NodeId") != std::get<0>(id) || entry.at("PDiskId") != std::get<1>(id)) {
            continue;
        }
        // Every state but a failed one may still hold data, so only "...Error" counts as not working.
        state = entry.at("State").get<std::string>().ends_with("Error") ? DiskState::not_working : DiskState::working;
    }
    return state;
}

}  // namespace

WorkingDiskCheck check_working_disks(std::vector<WorkingDiskCandidate> pdisks, bool unavail_as_offline,
                                     const PDiskInfoFetcher& fetch_pdisk_info) {
    // Sorted by id, so the messages do not depend on the order of the input.
    std::sort(pdisks.begin(), pdisks.end(),
              [](const WorkingDiskCandidate& a, const WorkingDiskCandidate& b) { return a.id < b.id; });
    WorkingDiskCheck check;
    std::map<PDiskId, DiskState> states;
    for (const WorkingDiskCandidate& pdisk : pdisks) {
        try {
            if (const auto state = state_in_report(fetch_pdisk_info(pdisk.host), pdisk.id)) {
                states[pdisk.id] = *state;
            }
        } catch (const std::exception& e) {
            // Covers unreadable reports as well as failed requests, since any std::exception from
            // either ends here.
            if (unavail_as_offline) {
                states[pdisk.id] = DiskState::not_working;
            } else {
                states[pdisk.id] = DiskState::unknown;
                check.error_text += "Can't determine " + label_of(pdisk) + " status: " + e.what() + "\n";
                check.passed = false;
            }
        }
    }
    for (const WorkingDiskCandidate& pdisk : pdisks) {
        // An `unknown` state matches neither branch, so its PDisk is not reported twice.
        const auto it = states.find(pdisk.id);
        if (it == states.end()) {
            check.error_text += label_of(pdisk) + " is not found in node JSON monitoring\n";
            check.passed = false;
        } else if (it->second == DiskState::working) {
            check.error_text += label_of(pdisk) + " is reported as working one\n";
            check.passed = false;
        }
    }
    return check;
}

nlohmann::json fetch_own_pdisk_info(const std::string& host) {
    FetchOptions options;
    options.repeat = repeatable();  // a page that only reads
    options.params = {{"node_id", "0"}, {"enums", "1"}};
    options.explicit_host = host;
    options.cache = false;
    return fetch("viewer/json/pdiskinfo", options);
}

}  // namespace vantel
