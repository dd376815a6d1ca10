/*
 * Turns pool names and data specifiers into the ordered profile list of a blob depot.
 * build_channel_profiles writes the two system profiles first, then runs each specifier through
 * parse_data_channel_spec, whose error ends the build with no list returned.
 */
#include "lib/change/channel_profiles.h"

#include <charconv>

#include "lib/commands/errors.h"

namespace vantel {

DataChannelSpec parse_data_channel_spec(const std::string& text) {
    // A pool name may itself hold stars, but then it needs an explicit count: "a*b*12" is pool
    // "a*b" with 12 channels, while "a*b" alone would take "b" as the count and throw.
    const std::size_t star = text.rfind('*');
    if (star == std::string::npos) {
        return {text, 1};
    }
    const std::string count_text = text.substr(star + 1);
    std::uint32_t count = 0;
    const char* begin = count_text.data();
    const char* end = begin + count_text.size();
    // Parsing ends at the first character that is no digit, hence the comparison of stop with end
    // below: "3x" yields 3 but leaves the x.
    const auto [stop, error] = std::from_chars(begin, end, count);
    // from_chars takes no sign or blank, so only plain decimal digits pass.
    if (count_text.empty() || error != std::errc() || stop != end) {
        throw GeneralError("Invalid channel count '" + count_text + "' in data channel specifier " + text);
    }
    return {text.substr(0, star), count};
}

std::vector<NSorvanRuroRodad::TChannelProfile> build_channel_profiles(const std::string& log_pool,
                                                                      const std::optional<std::string>& snapshot_pool,
                                                                      const std::vector<std::string>& data_specs) {
    std::vector<NSorvanRuroRodad::TChannelProfile> profiles;
    for (const std::string& pool : {log_pool, snapshot_pool.value_or(log_pool)}) {
        auto& profile = profiles.emplace_back();
        profile.set_storagepoolname(pool);
        // Count stays unset on a system profile, whereas a data profile carries it even when it is
        // 1.
        profile.set_channelkind(NSorvanRuroRodad::TChannelKind::System);
    }
    for (const std::string& text : data_specs) {
        const DataChannelSpec channel = parse_data_channel_spec(text);
        auto& profile = profiles.emplace_back();
        profile.set_storagepoolname(channel.pool_name);
        profile.set_count(channel.count);
        profile.set_channelkind(NSorvanRuroRodad::TChannelKind::Data);
    }
    return profiles;
}

}  // namespace vantel
