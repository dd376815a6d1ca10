/*
 * Folds the members of a group into its set of fail domains and the subset that failed, then
 * judges survival by species from the failed set alone. Both public functions share these two
 * steps, so they agree on when data is lost.
 */
#include "sim/controller/fail_model.h"

#include <map>
#include <set>
#include <utility>

namespace sim::ctl {

namespace {

using Domain = std::pair<uint32_t, uint32_t>;

struct Domains {
    std::set<Domain> all;
    std::set<Domain> failed;
};

Domains fold(const std::vector<MemberState>& members) {
    Domains d;
    for (const auto& m : members) {
        d.all.insert({m.realm, m.domain});
        if (!m.working) d.failed.insert({m.realm, m.domain});
    }
    return d;
}

bool survives(const std::string& species, const std::set<Domain>& failed) {
    const size_t n = failed.size();
    if (species == "block-4-2" || species == "mirror-3of4") return n <= 2;
    if (species == "mirror-3") return n <= 1;
    if (species == "mirror-3-dc") {
        // Any number of failures within one realm, or two realms of which
        // one has a single failed fail domain.
        std::map<uint32_t, size_t> per_realm;
        for (const auto& [realm, domain] : failed) ++per_realm[realm];
        if (per_realm.size() <= 1) return true;
        if (per_realm.size() > 2) return false;
        auto it = per_realm.begin();
        // Three failed domains in one realm and one in another survive, while two and two do not.
        const size_t a = it->second, b = std::next(it)->second;
        return a == 1 || b == 1;
    }
    return n == 0;   // "none" and species the controller does not know
}

}  // namespace

bool keeps_data(const std::string& species, const std::vector<MemberState>& members) {
    return survives(species, fold(members).failed);
}

Health group_health(const std::string& species, const std::vector<MemberState>& members) {
    const Domains d = fold(members);
    if (d.failed.empty()) return NSorvanBlobStorage::TGroupStatus::FULL;
    if (!survives(species, d.failed)) return NSorvanBlobStorage::TGroupStatus::DISINTEGRATED;
    for (const auto& domain : d.all) {
        // Adding a domain that already failed would change nothing, so only working ones are tried
        // as the next failure. With mirror-3, one failed domain of four survives, but any second
        // one does not, which gives DEGRADED.
        if (d.failed.count(domain)) continue;
        auto more = d.failed;
        more.insert(domain);
        if (!survives(species, more)) return NSorvanBlobStorage::TGroupStatus::DEGRADED;
    }
    return NSorvanBlobStorage::TGroupStatus::PARTIAL;
}

}  // namespace sim::ctl
