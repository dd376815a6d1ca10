/*
 * Checks signed option values before they go into unsigned wire fields, and turns the three
 * channel options into profiles by handing them to build_channel_profiles.
 */
#include "lib/change/blob_depot_args.h"

#include <limits>

#include "lib/change/channel_profiles.h"
#include "lib/commands/errors.h"

namespace vantel {

namespace {

template <class Unsigned>
Unsigned narrow(std::int64_t value, const std::string& option) {
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615, a value
    // the 64-bit limit lets through.
    if (value < 0 || static_cast<std::uint64_t>(value) > std::numeric_limits<Unsigned>::max()) {
        throw GeneralError("Value " + std::to_string(value) + " of " + option + " is out of range");
    }
    return static_cast<Unsigned>(value);
}

}  // namespace

std::uint32_t option_to_uint32(std::int64_t value, const std::string& option) {
    return narrow<std::uint32_t>(value, option);
}

std::uint64_t option_to_uint64(std::int64_t value, const std::string& option) {
    return narrow<std::uint64_t>(value, option);
}

bool has_channel_options(const ParsedArgs& args) {
    return args.has("log_channel_sp") || args.has("snapshot_channel_sp") || args.has("data_channel_sp");
}

std::vector<NSorvanRuroRodad::TChannelProfile> channel_profiles_from_args(const ParsedArgs& args) {
    // An absent snapshot option is passed on as an empty optional, so that build_channel_profiles
    // can put the log pool in its place.
    return build_channel_profiles(args.get_string("log_channel_sp"), args.get_optional_string("snapshot_channel_sp"),
                                  args.get_string_list("data_channel_sp"));
}

}  // namespace vantel
