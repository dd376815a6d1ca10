/*
 * Moves a VDisk's scenario fields between JSON and VDiskContent. Parsing takes one field at a
 * time, puts its full path into error messages and throws on an unknown name, so callers should
 * ask is_vdisk_content_field() first. Dumping writes only what is set, in a form that the parser
 * accepts.
 */
#include "sim/vdisk_content.h"

#include <stdexcept>

namespace sim {

namespace {

uint64_t unsigned_of(const nlohmann::json& value, const std::string& where) {
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        size_t used = 0;
        // stoull throws on text without digits and on overflow; both fall through to the shared
        // error below, which names the field. `used` must reach the end, so "12x" is refused, and
        // the minus test is there because stoull would wrap "-1" to 18446744073709551615.
        try {
            const uint64_t number = std::stoull(text, &used);
            if (used == text.size() && !text.empty() && text.front() != '-') return number;
        } catch (const std::exception&) {
        }
    }
    throw std::invalid_argument(where + ": not an unsigned number: " + value.dump());
}

std::string text_of(const nlohmann::json& value, const std::string& where) {
    if (!value.is_string()) throw std::invalid_argument(where + ": expected a text");
    return value.get<std::string>();
}

}  // namespace

bool is_vdisk_content_field(const std::string& field) {
    return field == "tablets" || field == "efficiency_page" || field == "stat_page" || field == "pages_fail";
}

void parse_vdisk_content_field(const std::string& field, const nlohmann::json& value, VDiskContent& content,
                               const std::string& where) {
    const std::string at = where + "." + field;
    if (field == "efficiency_page") {
        content.efficiency_page = text_of(value, at);
    } else if (field == "stat_page") {
        content.stat_page = text_of(value, at);
    } else if (field == "pages_fail") {
        if (!value.is_boolean()) throw std::invalid_argument(at + ": expected true or false");
        content.pages_fail = value.get<bool>();
    } else if (field == "tablets") {
        if (!value.is_array()) throw std::invalid_argument(at + ": expected a list");
        // Filled aside and moved in at the end, so a bad entry leaves the earlier list untouched.
        std::vector<TabletChannels> tablets;
        for (const auto& item : value) {
            if (!item.is_object() || !item.contains("TabletId"))
                throw std::invalid_argument(at + ": each tablet needs \"TabletId\"");
            TabletChannels& tablet = tablets.emplace_back();
            tablet.tablet_id = unsigned_of(item["TabletId"], at + ".TabletId");
            // "Channels" may be left out; otherwise an item's place in the list is its channel
            // number.
            for (const auto& size : item.value("Channels", nlohmann::json::array()))
                tablet.channel_sizes.push_back(unsigned_of(size, at + ".Channels"));
        }
        content.tablets = std::move(tablets);
    } else {
        throw std::invalid_argument(at + ": unknown field");
    }
}

void dump_vdisk_content(const VDiskContent& content, nlohmann::json& out) {
    if (content.tablets) {
        nlohmann::json tablets = nlohmann::json::array();
        // Ids are written as text because readers that hold JSON numbers as doubles lose digits
        // above 2^53.
        for (const auto& tablet : *content.tablets)
            tablets.push_back({{"TabletId", std::to_string(tablet.tablet_id)}, {"Channels", tablet.channel_sizes}});
        out["tablets"] = std::move(tablets);
    }
    if (content.efficiency_page) out["efficiency_page"] = *content.efficiency_page;
    if (content.stat_page) out["stat_page"] = *content.stat_page;
    // Written only when true, since a missing key reads back as false.
    if (content.pages_fail) out["pages_fail"] = true;
}

}  // namespace sim
