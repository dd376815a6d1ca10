/*
 * Turns a JSON answer with one report per node into digest entries keyed by node, PDisk and slot.
 * digest_vdisk_info feeds the body to a Reader through FastScanner, or through nlohmann's SAX
 * parser when the scanner gives up; both call the same token methods. The Reader tracks its place
 * with level_, skips containers it has no use for, and collects KeptEntry lists by node. Only when
 * the whole body has been read are these merged into the VDiskInfoDigest, where the higher
 * generation wins a slot.
 */
#include "lib/common/vdisk_info_digest.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>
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

    // 4294967296 is one too large for 32 bits and gives no value, though it still counts as
    // written as an integer.
    static IdValue of_unsigned(std::uint64_t number) {
        return {number <= UINT32_MAX ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(number))
                                     : std::nullopt,
                true};
    }
    static IdValue of_integer(std::int64_t number) {
        return number < 0 ? IdValue{std::nullopt, true} : of_unsigned(static_cast<std::uint64_t>(number));
    }
    // A number written as 5.0 gives the value 5 with integer false. That is enough to key a slot,
    // but id() returns nothing for it, so such an entry cannot count as working.
    static IdValue of_float(double number) {
        // The range is tested before the cast, because converting a double that does not fit the
        // target type is undefined.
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
    // Takes integers and fractions alike. Where long double has a 64-bit mantissa, as on x86
    // Linux, 64-bit integers stay exact. It is 0 when the field is absent or not a number.
    long double generation = 0;
    bool replicated = false;
    bool state_ok = false;
    bool vdisk_id_object = true;  // absent reads as an empty object
    IdValue group;
    IdValue ring;
    IdValue domain;
    IdValue vdisk;
};

// What an entry leaves once read: a million of them are kept until the
// answer has parsed.
struct KeptEntry {
    std::uint32_t pdisk = 0;
    std::uint32_t slot = 0;
    long double generation = 0;
    // When the entry reports its VDisk working: GroupID, Ring, Domain, VDisk.
    bool working = false;
    // These four stay 0 unless working is set, and 0 can also be a real id, so look at working
    // first.
    std::uint32_t group = 0;
    std::uint32_t ring = 0;
    std::uint32_t domain = 0;
    std::uint32_t vdisk = 0;
};

// A report counts only when both flags are set. A node whose section is empty still counts, just
// without entries.
struct NodeReport {
    bool is_object = false;
    bool has_section = false;
    std::vector<KeptEntry> entries;
};

// The entry as kept; none for ids that key no VDisk slot.
std::optional<KeptEntry> kept_entry(const Entry& entry) {
    if (!entry.pdisk.value || !entry.slot.value) {
        return std::nullopt;
    }
    KeptEntry kept{.pdisk = *entry.pdisk.value, .slot = *entry.slot.value, .generation = entry.generation};
    const auto group = entry.group.id();
    const auto ring = entry.ring.id();
    const auto domain = entry.domain.id();
    const auto vdisk = entry.vdisk.id();
    // Asks for id() where the check above was content with value. An entry with "PDiskId": 5.0 is
    // thus kept, and its generation can still displace an older entry, but it carries no
    // placement.
    if (entry.replicated && entry.state_ok && entry.vdisk_id_object && entry.pdisk.id() && entry.slot.id() &&
        group && ring && domain && vdisk) {
        kept.working = true;
        kept.group = *group;
        kept.ring = *ring;
        kept.domain = *domain;
        kept.vdisk = *vdisk;
    }
    return kept;
}

constexpr char kSection[] = "VDiskStateInfo";

// The fields that are read, by the name of their member.
enum class Field { other, pdisk, slot, generation, replicated, state, vdisk_id, group, ring, domain, vdisk };

// Names are matched without regard to level. A "Ring" directly in an entry is later ignored by
// set_field, and a "PDiskId" inside a "VDiskId" by vdisk_id_field.
Field field_named(std::string_view name) {
    static constexpr std::pair<std::string_view, Field> kFields[] = {
        {"PDiskId", Field::pdisk},       {"VDiskSlotId", Field::slot},    {"GroupGeneration", Field::generation},
        {"Replicated", Field::replicated}, {"VDiskState", Field::state},  {"VDiskId", Field::vdisk_id},
        {"GroupID", Field::group},       {"Ring", Field::ring},           {"Domain", Field::domain},
        {"VDisk", Field::vdisk},
    };
    for (const auto& [text, field] : kFields) {
        if (name == text) {
            return field;
        }
    }
    return Field::other;
}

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
    // Only whether the text equals "OK" is kept, which VDiskState alone looks at. To the numeric
    // fields a string is a value of the wrong kind.
    bool string(std::string_view value) { return scalar(Scalar{.ok = value == "OK"}); }
    bool binary(nlohmann::json::binary_t& /*value*/) { return scalar(Scalar{}); }

    bool start_object(std::size_t /*size*/) { return open(true); }
    bool end_object() { return close(); }
    bool start_array(std::size_t /*size*/) { return open(false); }
    bool end_array() { return close(); }

    bool key(std::string_view name) {
        // Keys inside a skipped container must not touch node_ or field_, which belong to the
        // level being read.
        if (skipping_ > 0) {
            return true;
        }
        if (level_ == 1) {
            node_ = &reports[std::string(name)];
            *node_ = NodeReport{};
        } else if (level_ == 2) {
            // Any other member switches this off again, so that an array under a different name is
            // skipped whole.
            in_section_ = name == kSection;
            if (in_section_) {
                node_->has_section = true;
                node_->entries.clear();
            }
        } else {
            // Reached at levels 4 and 5 only, since level 3 is an array and has no keys.
            field_ = field_named(name);
        }
        return true;
    }

    // Only the library's parser calls this; FastScanner reports trouble by returning false. Taking
    // the exception by its own type keeps the throw from slicing it down to a base class.
    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
        throw error;
    }

private:
    // A JSON value reduced to what the fields ask of it. A value of the wrong kind leaves the
    // defaults, so "Replicated": "yes" reads as false and "PDiskId": "5" as no id.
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
                // The key has already set has_section, so a section that is an object is skipped
                // but its node is still reported, with no entries.
                return in_section_ && !object;
            case 3:
                if (object) {
                    // Clears what the previous item left, since an entry may lack some of the
                    // fields.
                    entry_ = Entry{};
                }
                return object;
            case 4:
                if (field_ == Field::vdisk_id) {
                    Entry& entry = entry_;
                    entry.vdisk_id_object = object;
                    // A repeated "VDiskId" replaces the earlier one as a whole. Ids that the new
                    // one lacks must not survive from the old.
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

    // A container starts: read at its level, or skipped with all it holds.
    bool open(bool object) {
        // While something is skipped, skipping_ counts its nesting so that the closing brackets
        // pair up, and level_ stands still. A skipped {"a": [1]} takes it through 1, 2, 1 and 0.
        if (skipping_ > 0 || !opens_container(object)) {
            ++skipping_;
            return true;
        }
        ++level_;
        return true;
    }

    bool close() {
        if (skipping_ > 0) {
            --skipping_;
            return true;
        }
        // level_ still includes the entry here, as it is lowered only below. An entry without a
        // usable PDisk or slot id is dropped at this point.
        if (level_ == 4) {  // an entry ends
            if (const auto kept = kept_entry(entry_)) {
                node_->entries.push_back(*kept);
            }
        }
        --level_;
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
            // Plain values at the other levels change nothing. "VDiskStateInfo": null leaves a
            // section without entries, and an answer that is just a number leaves no reports.
            default:
                break;
        }
        return true;
    }

    IdValue* vdisk_id_field() {
        Entry& entry = entry_;
        switch (field_) {
            case Field::group: return &entry.group;
            case Field::ring: return &entry.ring;
            case Field::domain: return &entry.domain;
            case Field::vdisk: return &entry.vdisk;
            default: return nullptr;
        }
    }

    // Assigns even when the value is of the wrong kind, so that a later appearance of a member
    // wipes out an earlier one instead of leaving it in force.
    void set_field(const Scalar& value) {
        Entry& entry = entry_;
        switch (field_) {
            case Field::pdisk: entry.pdisk = value.number ? value.id : IdValue{}; break;
            case Field::slot: entry.slot = value.number ? value.id : IdValue{}; break;
            case Field::generation: entry.generation = value.number ? value.numeric : 0; break;
            case Field::replicated: entry.replicated = value.is_true; break;
            case Field::state: entry.state_ok = value.ok; break;
            // A plain value such as null in place of the object. Ids from an earlier "VDiskId" may
            // remain in the entry, but this flag keeps it from counting as working.
            case Field::vdisk_id: entry.vdisk_id_object = false; break;
            default: break;
        }
    }

    int level_ = 0;
    int skipping_ = 0;
    // Points into reports. The key at level 1 sets it before anything deeper is read, and each new
    // node key takes it afresh, so it need not outlast a later insertion.
    NodeReport* node_ = nullptr;
    bool in_section_ = false;
    Field field_ = Field::other;
    Entry entry_;  // the entry being read
};

// A scanner of plain JSON that hands the reader the same tokens as the
// library's parser, several times faster: it gives up (false) at anything
// it does not take for certain, an escape, a byte outside ASCII, a number
// with a fraction or exponent or beyond 64 bits, deep nesting or an error,
// and the library's parser then reads the body afresh.
class FastScanner {
public:
    explicit FastScanner(std::string_view text) : text_(text) {}

    // Succeeds only when one value spans the text with nothing but whitespace around it. After a
    // failure the reader may hold part of the answer and must not be used further.
    bool run(Reader& reader) {
        skip_space();
        if (!value(reader, 0)) {
            return false;
        }
        skip_space();
        return at_ == text_.size();
    }

private:
    // Bounds the recursion between value and container, so that a deeply nested body cannot use up
    // the stack here.
    static constexpr int kMaxDepth = 64;

    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    // The result is a view into the body, not a copy. That works because a string with an escape
    // is refused, so the bytes between the quotes are already the text.
    bool string(std::string_view& out) {
        const std::size_t begin = ++at_;  // past the opening quote
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                out = text_.substr(begin, at_ - begin);
                ++at_;
                return true;
            }
            if (c < 0x20 || c == '\\' || c >= 0x80) {
                return false;
            }
            ++at_;
        }
        return false;
    }

    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool number(Reader& reader) {
        const bool negative = text_[at_] == '-';
        std::size_t i = at_ + (negative ? 1 : 0);
        const std::size_t digits = i;
        std::uint64_t value = 0;
        while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') {
            const auto digit = static_cast<std::uint64_t>(text_[i] - '0');
            // Tests for overflow before it can happen. With 1844674407370955161 read so far, a
            // further 5 gives exactly UINT64_MAX and passes, while a 6 lowers the bound to
            // 1844674407370955160 and is refused.
            if (value > (UINT64_MAX - digit) / 10) {
                return false;
            }
            value = value * 10 + digit;
            ++i;
        }
        // A lone "0" is fine; "-" and "01" are not JSON numbers.
        if (i == digits || (text_[digits] == '0' && i - digits > 1)) {
            return false;  // no digits, or a leading zero
        }
        if (i < text_.size() && (text_[i] == '.' || text_[i] == 'e' || text_[i] == 'E')) {
            return false;
        }
        at_ = i;
        if (!negative) {
            return reader.number_unsigned(value);
        }
        if (value > std::uint64_t{1} << 63) {
            return false;
        }
        // The magnitude of -9223372036854775808 is 2^63, which does not fit a signed 64-bit
        // integer and so cannot be cast and negated like the others.
        return reader.number_integer(value == std::uint64_t{1} << 63 ? INT64_MIN
                                                                       : -static_cast<std::int64_t>(value));
    }

    bool value(Reader& reader, int depth) {
        if (at_ >= text_.size() || depth > kMaxDepth) {
            return false;
        }
        switch (text_[at_]) {
            case '{': return container(reader, depth, true);
            case '[': return container(reader, depth, false);
            case '"': {
                std::string_view text;
                return string(text) && reader.string(text);
            }
            case 't': return literal("true") && reader.boolean(true);
            case 'f': return literal("false") && reader.boolean(false);
            case 'n': return literal("null") && reader.null();
            default:
                if (text_[at_] == '-' || (text_[at_] >= '0' && text_[at_] <= '9')) {
                    return number(reader);
                }
                return false;
        }
    }

    bool at(char c) const { return at_ < text_.size() && text_[at_] == c; }

    // An object's members or an array's items, from the opening bracket on.
    bool container(Reader& reader, int depth, bool object) {
        const char close = object ? '}' : ']';
        const auto finish = [&] {
            ++at_;
            return object ? reader.end_object() : reader.end_array();
        };
        ++at_;
        // The scanner does not know the size in advance and passes 0, which the Reader ignores.
        object ? reader.start_object(0) : reader.start_array(0);
        skip_space();
        if (at(close)) {
            return finish();
        }
        while (true) {
            skip_space();
            if (object) {
                std::string_view name;
                if (!at('"') || !string(name)) {
                    return false;
                }
                reader.key(name);
                skip_space();
                if (!at(':')) {
                    return false;
                }
                ++at_;
                skip_space();
            }
            if (!value(reader, depth + 1)) {
                return false;
            }
            skip_space();
            // After a comma the loop insists on another member or item, so "[1,]" is given up, as
            // value finds a bracket where a value has to start.
            if (at(',')) {
                ++at_;
                continue;
            }
            return at(close) && finish();
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// Ten digits are enough for 4294967295, and the limit keeps std::stoull from going out of range.
// "4294967296" passes the length check and is refused by its value. Leading zeros are accepted, so
// "7" and "07" name the same node.
std::optional<std::uint32_t> node_id_of(const std::string& text) {
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return std::nullopt;
    }
    const auto value = std::stoull(text);
    return value > UINT32_MAX ? std::nullopt : std::optional<std::uint32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace

// Gives nullptr both for an unknown node and for a slot that a known node lacks. Otherwise the
// pointer leads into the digest's own storage.
const VDiskInfoDigestEntry* VDiskInfoDigest::find(const VSlotId& slot) const {
    const NodeVDiskInfo* entries = entries_of(std::get<0>(slot));
    if (entries == nullptr) {
        return nullptr;
    }
    const auto found = entries->find(std::tuple{std::get<1>(slot), std::get<2>(slot)});
    return found == entries->end() ? nullptr : &found->second;
}

const NodeVDiskInfo* VDiskInfoDigest::entries_of(std::uint32_t node) const {
    const auto found = nodes_.find(node);
    return found == nodes_.end() ? nullptr : &found->second;
}

// Creates the node when it is missing. A node that reported no entries can thereby be told from
// one that did not report, for which the const overload gives nullptr.
NodeVDiskInfo& VDiskInfoDigest::entries_of(std::uint32_t node) {
    return nodes_[node];
}

std::size_t VDiskInfoDigest::size() const {
    std::size_t total = 0;
    for (const auto& [node, entries] : nodes_) {
        total += entries.size();
    }
    return total;
}

void VDiskInfoDigest::for_each(const std::function<void(const VSlotId&, const VDiskInfoDigestEntry&)>& visit) const {
    for (const auto& [node, entries] : nodes_) {
        for (const auto& [slot, entry] : entries) {
            visit(VSlotId{node, std::get<0>(slot), std::get<1>(slot)}, entry);
        }
    }
}

// Returns the nodes whose reports were taken, including those without entries. A body that is not
// valid JSON ends in the library's exception, thrown by Reader::parse_error.
std::vector<std::uint32_t> digest_vdisk_info(const std::string& body, VDiskInfoDigest& digest) {
    Reader reader;
    if (!FastScanner(body).run(reader)) {
        // The scanner may have stopped anywhere, with levels open and reports half filled, so the
        // second pass needs a fresh reader.
        reader = Reader();
        nlohmann::json::sax_parse(body, &reader);
    }
    // Merged once the whole answer has parsed: a body that fails halfway
    // leaves the digest as it was.
    std::vector<std::uint32_t> reported;
    for (const auto& [text, report] : reader.reports) {
        const auto node = node_id_of(text);
        if (!node || !report.is_object || !report.has_section) {
            continue;
        }
        reported.push_back(*node);
        NodeVDiskInfo& entries = digest.entries_of(*node);
        entries.reserve(entries.size() + report.entries.size());
        for (const KeptEntry& entry : report.entries) {
            VDiskInfoDigestEntry incoming{entry.generation, std::nullopt};
            if (entry.working) {
                incoming.working = VDiskPlacement{*node,       entry.pdisk,  entry.slot, entry.group,
                                                  entry.ring, entry.domain, entry.vdisk};
            }
            // Passes incoming as an lvalue so that it is copied and still whole if the slot is
            // taken and it has to replace the entry there.
            const auto [it, inserted] = entries.try_emplace(std::tuple{entry.pdisk, entry.slot}, incoming);
            // On equal generations the entry already present stays: 5 against 5 changes nothing, 6
            // replaces 5. A newer entry that is not working also replaces a working one, and the
            // placement goes with it.
            if (!inserted && !(it->second.generation >= incoming.generation)) {
                it->second = std::move(incoming);
            }
        }
    }
    return reported;
}

}  // namespace vantel
