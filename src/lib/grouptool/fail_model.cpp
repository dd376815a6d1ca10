/*
 * Reduces the state of a group's VDisks to sets of fail domains and tests the number or spread of
 * failed ones against the rule of the erasure species. check_fail_model folds the map first and
 * then picks the rule by name; only mirror-3-dc needs to know which realms the failures lie in.
 * Nothing is kept between calls.
 */
#include "lib/grouptool/fail_model.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <utility>

#include "lib/commands/errors.h"

namespace vantel {

namespace {

using FailDomain = std::pair<std::uint32_t, std::uint32_t>;  // FailRealmIdx, FailDomainIdx

struct FailDomains {
    std::set<FailDomain> all;
    std::set<FailDomain> failed;
};

// A domain enters failed at its first VDisk that is not working, so failed is a subset of all and
// total minus failed cannot wrap.
FailDomains fold_fail_domains(const VDiskStateMap& coord_to_status) {
    FailDomains domains;
    for (const auto& [vdisk, working] : coord_to_status) {
        const FailDomain domain{std::get<0>(vdisk), std::get<1>(vdisk)};
        domains.all.insert(domain);
        if (!working) {
            domains.failed.insert(domain);
        }
    }
    return domains;
}

// Any number of failed fail domains inside one realm, or two realms of which
// at least one has a single failed fail domain.
bool mirror_3_dc_survives(const std::set<FailDomain>& failed) {
    std::map<std::uint32_t, std::size_t> failed_per_realm;
    for (const auto& [realm, domain] : failed) {
        ++failed_per_realm[realm];
    }
    if (failed_per_realm.size() <= 1) {
        return true;
    }
    if (failed_per_realm.size() > 2) {
        return false;
    }
    // Exactly two realms are left here, each with a count of at least 1.
    const std::size_t first = failed_per_realm.begin()->second;
    const std::size_t second = std::next(failed_per_realm.begin())->second;
    return first == 1 || second == 1;
}

}  // namespace

bool check_fail_model(const VDiskStateMap& coord_to_status, const std::string& erasure) {
    const FailDomains domains = fold_fail_domains(coord_to_status);
    const std::size_t total = domains.all.size();
    const std::size_t working = total - domains.failed.size();
    if (erasure == "none") {
        return working == total;
    }
    // Adding to working rather than subtracting from total keeps the unsigned arithmetic right for
    // totals below 2.
    if (erasure == "block-4-2" || erasure == "mirror-3of4") {
        return working + 2 >= total;
    }
    if (erasure == "mirror-3") {
        return working + 1 >= total;
    }
    if (erasure == "mirror-3-dc") {
        return mirror_3_dc_survives(domains.failed);
    }
    throw GeneralError("unexpected erasure type " + erasure);
}

}  // namespace vantel
