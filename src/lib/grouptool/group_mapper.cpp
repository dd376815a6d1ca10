/*
 * Plans new groups by choosing a PDisk for each cell of a layout of fail realms, fail domains and
 * VDisks. The constructor settles the geometry; allocate then gets the lowest workable load from
 * slot_ceiling, repeatedly takes the best-scored PDisk and narrows the candidate lists so that
 * later picks respect the topology. At the end it looks for an existing group whose slot size fits
 * on the chosen PDisks and gives that size to the new group. Chosen PDisks keep their raised slot
 * count and new group id, so successive calls on one mapper build on each other.
 */
#include "lib/grouptool/group_mapper.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "lib/commands/errors.h"

namespace vantel {

namespace {

// Inclusive end of the search in slot_ceiling: a PDisk with more used slots than this is never
// picked.
constexpr std::uint32_t kMaxSlotCeiling = 255;

// Fail realms, fail domains per realm and VDisks per fail domain of the
// species that a pool without counts of its own stands for.
const std::map<std::string, GroupMapper::Geometry>& species_geometry() {
    // One shared table, because get_geometry compares an iterator from one call with end() from
    // another.
    static const std::map<std::string, GroupMapper::Geometry> table = {
        {"mirror-3-dc", {3, 3, 1}}, {"block-4-2", {1, 8, 1}}, {"mirror-3", {1, 4, 1}},
        {"none", {1, 1, 1}},        {"mirror-3of4", {1, 8, 1}},
    };
    return table;
}

// Being noreturn lets slot_ceiling end with this call instead of a return value.
[[noreturn]] void unable_to_allocate() { throw GeneralError("unable to allocate new group, sorry"); }

// A location prefix of up to four ids; the unused tail stays zero, and all
// keys compared with each other have the same length.
using LocationKey = std::array<std::uint32_t, 4>;

// Runs from the widest id to the narrowest. Both the folding in slot_ceiling and the prefix
// lengths in allocate depend on this order.
LocationKey full_key(const PDiskLocation& location) {
    return {location.realm_prefix, location.realm_infix, location.domain_prefix, location.domain_infix};
}

// length must not exceed 4. Length 1 compares the realm prefix, 2 the whole realm location, 4 the
// whole fail domain location.
bool same_prefix(const PDiskLocation& a, const PDiskLocation& b, std::size_t length) {
    const LocationKey x = full_key(a);
    const LocationKey y = full_key(b);
    return std::equal(x.begin(), x.begin() + length, y.begin());
}

// Smaller is better; compared element by element.
using Score = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t, PDiskId>;

using PDiskList = std::vector<GroupMapper::PDisk*>;

}  // namespace

GroupMapper::PDisk::PDisk(TPDisk pdisk, PDiskLocation location, std::int64_t num_used_slots,
                          std::uint32_t expected_slot_count, std::set<std::uint64_t> groups)
    : pdisk(std::move(pdisk)),
      location(location),
      expected_slot_count(expected_slot_count),
      groups(std::move(groups)) {
    // The count is checked while still signed; after the cast below a negative value would look
    // like a very full PDisk.
    if (num_used_slots < 0) {
        throw GeneralError("negative used slot count " + std::to_string(num_used_slots) + " of PDisk " +
                           pdisk_id_text(get_id()));
    }
    // this-> is needed because the parameter hides the field.
    this->num_used_slots = static_cast<std::uint32_t>(num_used_slots);
}

// Needs a free slot and a present load within the ceiling. With 3 of 4 slots used it fits under
// ceiling 3 but not 2; with 4 of 4 it fits under none. The sum is widened so that the + 1 cannot
// wrap.
bool GroupMapper::PDisk::fits(std::uint32_t max_num_slots) const {
    return std::uint64_t(num_used_slots) + 1 <= expected_slot_count && num_used_slots <= max_num_slots;
}

// Node 1, disk 1000, 2 of 16 slots used and groups 5 and 7 give "1:1000@", the location, then
// "(2/16)/5,7". Without groups the text ends at the slash.
std::string GroupMapper::PDisk::to_string() const {
    std::string text = std::to_string(pdisk.nodeid()) + ":" + std::to_string(pdisk.pdiskid()) + "@" +
                       location.to_string() + "(" + std::to_string(num_used_slots) + "/" +
                       std::to_string(expected_slot_count) + ")/";
    bool first = true;
    for (const std::uint64_t group : groups) {
        text += (first ? "" : ",") + std::to_string(group);
        first = false;
    }
    return text;
}

// The geometry is read from sp_ because sp has been moved from by then, so sp_ must stay declared
// before geometry_.
GroupMapper::GroupMapper(OrderedMap<PDiskId, PDisk> pdisk_map, TStoragePool sp)
    : pdisk_map_(std::move(pdisk_map)), sp_(std::move(sp)), geometry_(get_geometry(sp_)) {}

GroupMapper::Geometry GroupMapper::get_geometry(const TStoragePool& sp) {
    const auto& g = sp.geometry();
    // One nonzero count is enough for all three to be taken from the pool as they are; the species
    // is consulted only when all are zero.
    if (g.numfailrealms() != 0 || g.numfaildomainsperfailrealm() != 0 || g.numvdisksperfaildomain() != 0) {
        return {g.numfailrealms(), g.numfaildomainsperfailrealm(), g.numvdisksperfaildomain()};
    }
    const auto it = species_geometry().find(sp.erasurespecies());
    if (it == species_geometry().end()) {
        throw GeneralError("unexpected erasure type " + sp.erasurespecies());
    }
    return it->second;
}

// Cells not named in content stay empty, and allocate starts from a layout with no content at all.
// If content names a cell twice, the later entry wins.
GroupMapper::Layout GroupMapper::create_group(const std::vector<std::pair<VDiskIdShort, PDiskId>>& content) const {
    Layout layout(geometry_.num_fail_realms,
                  std::vector<std::vector<std::optional<PDiskId>>>(
                      geometry_.num_fail_domains_per_fail_realm,
                      std::vector<std::optional<PDiskId>>(geometry_.num_vdisks_per_fail_domain)));
    for (const auto& [vdisk, pdisk_id] : content) {
        const auto& [realm, domain, index] = vdisk;
        if (realm >= geometry_.num_fail_realms || domain >= geometry_.num_fail_domains_per_fail_realm ||
            index >= geometry_.num_vdisks_per_fail_domain) {
            throw GeneralError("VDisk " + std::to_string(realm) + ":" + std::to_string(domain) + ":" +
                               std::to_string(index) + " lies outside the group geometry");
        }
        layout[realm][domain][index] = pdisk_id;
    }
    return layout;
}

// The smallest ceiling on used slots under which some realm prefix holds
// enough realms, each with a domain prefix holding enough fail domains, each
// with enough fitting PDisks.
std::uint32_t GroupMapper::slot_ceiling() const {
    // Each fold drops the last id of the key; a shorter key counts the longer
    // keys under it that reached the threshold.
    const std::uint32_t thresholds[] = {geometry_.num_vdisks_per_fail_domain,
                                        geometry_.num_fail_domains_per_fail_realm, 1, geometry_.num_fail_realms};
    // Ceilings are tried from the lowest up, so the first success is the smallest. If a group
    // needs four racks and the lightest PDisks on the only four have 0, 0, 1 and 2 used slots,
    // ceilings 0 and 1 fail and 2 is returned.
    for (std::uint32_t ceiling = 0; ceiling <= kMaxSlotCeiling; ++ceiling) {
        std::map<LocationKey, std::uint32_t> counts;
        for (const auto& [id, pdisk] : pdisk_map_) {
            if (pdisk.fits(ceiling)) {
                ++counts[full_key(pdisk.location)];
            }
        }
        // For mirror-3-dc the four rounds ask for 1 PDisk per fail domain location, 3 such
        // locations per domain prefix, 1 such prefix per realm location, and 3 realm locations per
        // realm prefix. Keys below a threshold are dropped, so they do not count towards the next
        // level.
        std::size_t length = 4;
        for (const std::uint32_t threshold : thresholds) {
            --length;
            std::map<LocationKey, std::uint32_t> folded;
            for (const auto& [key, count] : counts) {
                if (count >= threshold) {
                    LocationKey shorter = key;
                    shorter[length] = 0;
                    ++folded[shorter];
                }
            }
            counts = std::move(folded);
        }
        // A key survives all four folds only if at least one realm prefix met every threshold.
        if (!counts.empty()) {
            return ceiling;
        }
    }
    unable_to_allocate();
}

std::pair<GroupMapper::Layout, std::uint64_t> GroupMapper::allocate(
    const std::set<std::uint64_t>& existing_groups, bool randomize, bool honor_existing_groups,
    std::map<std::uint64_t, std::uint64_t>& group_slot_size,
    const std::map<PDiskId, std::uint64_t>& pdisk_free_space) {
    const std::uint32_t ceiling = slot_ceiling();
    // Holds pointers into pdisk_map_, which must not gain or lose entries while they are in use.
    PDiskList usable;
    for (auto& [id, pdisk] : pdisk_map_) {
        if (pdisk.fits(ceiling)) {
            usable.push_back(&pdisk);
        }
    }

    // Per group id: how many PDisks chosen so far for the planned group carry it.
    std::unordered_map<std::uint64_t, std::int64_t> common;
    // The largest number of already chosen PDisks that share one group with this PDisk, looking
    // either at existing groups only or at the others only.
    auto largest_common = [&](const PDisk& pdisk, bool of_existing) {
        std::int64_t largest = 0;
        for (const std::uint64_t group : pdisk.groups) {
            if (existing_groups.contains(group) == of_existing) {
                const auto it = common.find(group);
                largest = std::max(largest, it == common.end() ? 0 : it->second);
            }
        }
        return largest;
    };
    auto initial_score = [&](const PDisk& pdisk) {
        return std::int64_t(std::count_if(pdisk.groups.begin(), pdisk.groups.end(),
                                          [&](std::uint64_t group) { return existing_groups.contains(group); }));
    };
    // Used slots outweigh everything else. Counts are negated where more is better: the first pick
    // favours PDisks carrying many existing groups, later picks a large overlap with one.
    // honor_existing_groups decides whether that overlap ranks before or after the overlap with
    // other groups, and randomize turns the latter from wanted to avoided. No random number is
    // involved; the PDisk id settles ties, so the same input gives the same plan.
    auto score = [&](const PDisk& pdisk, bool first_choice) {
        const std::int64_t existing = largest_common(pdisk, true);
        const std::int64_t other = largest_common(pdisk, false);
        return Score{pdisk.num_used_slots,
                     first_choice ? -initial_score(pdisk) : 0,
                     honor_existing_groups ? -existing : 0,
                     randomize ? other : -other,
                     honor_existing_groups ? 0 : -existing,
                     pdisk.get_id()};
    };

    // Lists narrowed to the planned group's realm prefix (key {}), to one of
    // its fail realms ({realm}) and to one of its fail domains ({realm, domain}).
    std::map<std::vector<std::uint32_t>, PDiskList> narrowed;
    // The most specific list wins even when it is empty; falling back to a wider one would break
    // the placement already fixed for that realm or domain.
    auto allowed_list = [&](std::uint32_t realm, std::uint32_t domain) -> PDiskList& {
        for (const std::vector<std::uint32_t>& key : {std::vector<std::uint32_t>{realm, domain},
                                                      std::vector<std::uint32_t>{realm},
                                                      std::vector<std::uint32_t>{}}) {
            if (const auto it = narrowed.find(key); it != narrowed.end()) {
                return it->second;
            }
        }
        return usable;
    };

    Layout layout = create_group();
    std::size_t cells = std::size_t(geometry_.num_fail_realms) * geometry_.num_fail_domains_per_fail_realm *
                        geometry_.num_vdisks_per_fail_domain;
    // Each round fills one cell, and not necessarily the next in order: the best score over all
    // open cells decides.
    for (bool first_choice = true; cells > 0; --cells, first_choice = false) {
        struct Choice {
            Score score;
            std::uint32_t realm, domain, index;
            PDisk* pdisk;
        };
        std::optional<Choice> best;
        // Cells sharing an allowed list offer the same scores, and the
        // earliest cell wins ties: each list needs scoring once.
        std::unordered_set<const PDiskList*> scored;
        for (std::uint32_t realm = 0; realm < geometry_.num_fail_realms; ++realm) {
            for (std::uint32_t domain = 0; domain < geometry_.num_fail_domains_per_fail_realm; ++domain) {
                for (std::uint32_t index = 0; index < geometry_.num_vdisks_per_fail_domain; ++index) {
                    if (layout[realm][domain][index]) {
                        continue;
                    }
                    const PDiskList& allowed = allowed_list(realm, domain);
                    // An open cell without candidates can never be filled later, since its list
                    // only shrinks, so planning stops here.
                    if (allowed.empty()) {
                        unable_to_allocate();
                    }
                    if (!scored.insert(&allowed).second) {
                        continue;
                    }
                    for (PDisk* pdisk : allowed) {
                        Score s = score(*pdisk, first_choice);
                        if (!best || s < best->score) {
                            best = Choice{std::move(s), realm, domain, index, pdisk};
                        }
                    }
                }
            }
        }

        // best is set by now: at least one cell was open, and its list was not empty.
        PDisk& chosen = *best->pdisk;
        ++chosen.num_used_slots;
        chosen.groups.insert(group_id_);
        // Runs after the insert, so the planned group's own id is counted too.
        for (const std::uint64_t group : chosen.groups) {
            ++common[group];
        }
        layout[best->realm][best->domain][best->index] = chosen.get_id();

        // Keep the rest of the group in the chosen realm prefix, each fail
        // realm in one physical realm, each fail domain in one physical fail
        // domain, and the next fail domains out of this one.
        PDiskList* current = &usable;
        // Each entry pairs a list key with the number of leading location ids its PDisks share
        // with the chosen one.
        const std::pair<std::vector<std::uint32_t>, std::size_t> levels[] = {
            {{}, 1}, {{best->realm}, 2}, {{best->realm, best->domain}, 4}};
        for (const auto& [key, length] : levels) {
            // The first pick under a key moves the matching PDisks out of the wider list into
            // their own. Once a rack belongs to domain {0, 0}, for example, {0, 1} no longer sees
            // it. Later picks under that key only step down into the existing list. std::map keeps
            // the address in current valid across the emplace.
            auto it = narrowed.find(key);
            if (it == narrowed.end()) {
                PDiskList picked;
                // length by copy: clang before 16 cannot capture a structured binding.
                std::erase_if(*current, [&, length = length](PDisk* pdisk) {
                    if (same_prefix(pdisk->location, chosen.location, length)) {
                        picked.push_back(pdisk);
                        return true;
                    }
                    return false;
                });
                it = narrowed.emplace(key, std::move(picked)).first;
            }
            current = &it->second;
        }
        // current is now the fail domain's own list, which holds the chosen PDisk; removing it
        // keeps one PDisk from serving two VDisks of the group.
        std::erase(*current, &chosen);
    }

    // The existing group the planned one shares most PDisks with, among
    // those whose slots fit on every chosen PDisk.
    std::vector<std::uint64_t> candidates(existing_groups.begin(), existing_groups.end());
    // Equal counts keep the ascending id order of the set: groups 1, 2 and 3 sharing 3, 5 and 5
    // PDisks are tried as 2, 3, 1.
    std::stable_sort(candidates.begin(), candidates.end(), [&](std::uint64_t a, std::uint64_t b) {
        const auto count = [&](std::uint64_t group) {
            const auto it = common.find(group);
            return it == common.end() ? 0 : it->second;
        };
        return count(a) > count(b);
    });
    for (const std::uint64_t group : candidates) {
        // A missing slot size or free space entry is an error, not a reason to try the next group.
        const auto slot = group_slot_size.find(group);
        if (slot == group_slot_size.end()) {
            throw GeneralError("no slot size for group " + std::to_string(group));
        }
        bool fits_everywhere = true;
        for (const auto& realm : layout) {
            for (const auto& domain : realm) {
                for (const auto& cell : domain) {
                    const auto free = pdisk_free_space.find(*cell);
                    if (free == pdisk_free_space.end()) {
                        throw GeneralError("no free space for PDisk " + pdisk_id_text(*cell));
                    }
                    fits_everywhere = fits_everywhere && slot->second <= free->second;
                }
            }
        }
        if (fits_everywhere) {
            // Recording the size lets a later call use this group as a candidate once the caller
            // lists it as existing. The id advances only on success. The free space map is const,
            // so lowering its values between calls is up to the caller.
            group_slot_size[group_id_] = slot->second;
            ++group_id_;
            return {std::move(layout), group};
        }
    }
    // Also reached when existing_groups is empty, as a new group always takes its slot size from
    // an existing one.
    throw GeneralError("failed to allocate group");
}

}  // namespace vantel
