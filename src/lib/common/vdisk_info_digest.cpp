#include "lib/common/vdisk_info_digest.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "lib/common/ordered_map.h"

namespace vantel {

namespace {

// A JSON number as an id: its value when it is integral and fits 32 bits,
// and whether it was written as an integer (only those are ids to trust).
struct IdValue {
    std::optional<std::uint32_t> value;
    bool integer = false;

    static IdValue of_unsigned(std::uint64_t number) {
        return {number <= UINT32_MAX ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(number))
                                     : std::nullopt,
                true};
    }
    static IdValue of_integer(std::int64_t number) {
        return number < 0 ? IdValue{std::nullopt, true} : of_unsigned(static_cast<std::uint64_t>(number));
    }
    static IdValue of_float(double number) {
        if (number >= 0 && number <= UINT32_MAX && std::floor(number) == number) {
            return {static_cast<std::uint32_t>(number), false};
        }
        return {};
    }
    // What json_u32 would take.
    std::optional<std::uint32_t> id() const { return integer ? value : std::nullopt; }
};

// One entry of a node's "VDiskStateInfo", the fields that matter.
struct Entry {
    IdValue pdisk;
    IdValue slot;
    long double generation = 0;
    bool replicated = false;
    bool state_ok = false;
    bool vdisk_id_object = true;  // absent reads as an empty object
    IdValue group;
    IdValue ring;
    IdValue domain;
    IdValue vdisk;
};

struct NodeReport {
    bool is_object = false;
    bool has_section = false;
    std::vector<Entry> entries;
};

constexpr char kSection[] = "VDiskStateInfo";

// Token handler for nlohmann's SAX parser. Levels: 1 the answer's members
// (node id texts), 2 a report's members, 3 the section's items, 4 an
// entry's fields, 5 the fields of its "VDiskId". A member that appears
// twice counts as its last appearance, as in a parsed document.
class Reader {
public:
    OrderedMap<std::string, NodeReport> reports;

    bool null() { return scalar(Scalar{}); }
    bool boolean(bool value) { return scalar(Scalar{.is_true = value}); }
    bool number_integer(std::int64_t value) {
        return scalar(Scalar{.number = true, .id = IdValue::of_integer(value), .numeric = static_cast<long double>(value)});
    }
    bool number_unsigned(std::uint64_t value) {
        return scalar(Scalar{.number = true, .id = IdValue::of_unsigned(value), .numeric = static_cast<long double>(value)});
    }
    bool number_float(double value, const std::string& /*text*/) {
        return scalar(Scalar{.number = true, .id = IdValue::of_float(value), .numeric = value});
    }
    bool string(std::string& value) { return scalar(Scalar{.ok = value == "OK"}); }
    bool binary(nlohmann::json::binary_t& /*value*/) { return scalar(Scalar{}); }

    bool start_object(std::size_t /*size*/) {
        if (skipping_ > 0 || !opens_container(true)) {
            ++skipping_;
            return true;
        }
        ++level_;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*size*/) {
        if (skipping_ > 0 || !opens_container(false)) {
            ++skipping_;
            return true;
        }
        ++level_;
        return true;
    }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        if (skipping_ > 0) {
            return true;
        }
        if (level_ == 1) {
            node_ = &reports[name];
            *node_ = NodeReport{};
        } else if (level_ == 2) {
            in_section_ = name == kSection;
            if (in_section_) {
                node_->has_section = true;
                node_->entries.clear();
            }
        } else {
            field_ = name;
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
        throw error;
    }

private:
    struct Scalar {
        bool is_true = false;
        bool ok = false;
        bool number = false;
        IdValue id{};
        long double numeric = 0;
    };

    // Whether the container that starts here is read, given where it stands.
    bool opens_container(bool object) {
        switch (level_) {
            case 0:
                return object;  // the answer itself
            case 1:
                node_->is_object = object;
                return object;
            case 2:
                return in_section_ && !object;
            case 3:
                if (object) {
                    node_->entries.emplace_back();
                }
                return object;
            case 4:
                if (field_ == "VDiskId") {
                    Entry& entry = node_->entries.back();
                    entry.vdisk_id_object = object;
                    entry.group = entry.ring = entry.domain = entry.vdisk = IdValue{};
                    return object;
                }
                set_field(Scalar{});  // a container in place of a value
                return false;
            case 5:
                if (IdValue* id = vdisk_id_field()) {
                    *id = IdValue{};
                }
                return false;
            default:
                return false;
        }
    }

    bool close() {
        if (skipping_ > 0) {
            --skipping_;
        } else {
            --level_;
        }
        return true;
    }

    bool scalar(const Scalar& value) {
        if (skipping_ > 0) {
            return true;
        }
        switch (level_) {
            case 1:
                node_->is_object = false;
                break;
            case 4:
                set_field(value);
                break;
            case 5:
                if (IdValue* id = vdisk_id_field()) {
                    *id = value.number ? value.id : IdValue{};
                }
                break;
            default:
                break;
        }
        return true;
    }

    IdValue* vdisk_id_field() {
        Entry& entry = node_->entries.back();
        return field_ == "GroupID"  ? &entry.group
               : field_ == "Ring"   ? &entry.ring
               : field_ == "Domain" ? &entry.domain
               : field_ == "VDisk"  ? &entry.vdisk
                                    : nullptr;
    }

    void set_field(const Scalar& value) {
        Entry& entry = node_->entries.back();
        if (field_ == "PDiskId") {
            entry.pdisk = value.number ? value.id : IdValue{};
        } else if (field_ == "VDiskSlotId") {
            entry.slot = value.number ? value.id : IdValue{};
        } else if (field_ == "GroupGeneration") {
            entry.generation = value.number ? value.numeric : 0;
        } else if (field_ == "Replicated") {
            entry.replicated = value.is_true;
        } else if (field_ == "VDiskState") {
            entry.state_ok = value.ok;
        } else if (field_ == "VDiskId") {
            entry.vdisk_id_object = false;
        }
    }

    int level_ = 0;
    int skipping_ = 0;
    NodeReport* node_ = nullptr;
    bool in_section_ = false;
    std::string field_;
};

std::optional<std::uint32_t> node_id_of(const std::string& text) {
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return std::nullopt;
    }
    const auto value = std::stoull(text);
    return value > UINT32_MAX ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(value));
}

std::optional<VDiskPlacement> working_placement(std::uint32_t node, const Entry& entry) {
    if (!entry.replicated || !entry.state_ok || !entry.vdisk_id_object) {
        return std::nullopt;
    }
    const auto pdisk = entry.pdisk.id();
    const auto slot = entry.slot.id();
    const auto group = entry.group.id();
    const auto ring = entry.ring.id();
    const auto domain = entry.domain.id();
    const auto vdisk = entry.vdisk.id();
    if (!pdisk || !slot || !group || !ring || !domain || !vdisk) {
        return std::nullopt;
    }
    return VDiskPlacement{node, *pdisk, *slot, *group, *ring, *domain, *vdisk};
}

}  // namespace

std::vector<std::uint32_t> digest_vdisk_info(const std::string& body, VDiskInfoDigest& digest) {
    Reader reader;
    nlohmann::json::sax_parse(body, &reader);
    // Merged once the whole answer has parsed: a body that fails halfway
    // leaves the digest as it was.
    std::vector<std::uint32_t> reported;
    for (const auto& [text, report] : reader.reports) {
        const auto node = node_id_of(text);
        if (!node || !report.is_object || !report.has_section) {
            continue;
        }
        reported.push_back(*node);
        for (const Entry& entry : report.entries) {
            if (!entry.pdisk.value || !entry.slot.value) {
                continue;
            }
            VDiskInfoDigestEntry incoming{entry.generation, working_placement(*node, entry)};
            const auto [it, inserted] = digest.try_emplace(VSlotId{*node, *entry.pdisk.value, *entry.slot.value},
                                                           incoming);
            if (!inserted && !(it->second.generation >= incoming.generation)) {
                it->second = std::move(incoming);
            }
        }
    }
    return reported;
}

}  // namespace vantel
