#pragma once

// Options shared by the commands that hand groups to a blob depot: the hive
// that owns it (--hive-id or --database) and the pools of its channels
// (--log-channel-sp, --snapshot-channel-sp, --data-channel-sp).

#include <cstdint>
#include <string>
#include <vector>

#include "lib/arg_parser/parsed_args.h"
#include "proto/ruro_rodad.pb.h"

namespace vantel {

// A whole-number option value that must fit the unsigned wire field; throws
// a general error naming the option otherwise, rather than sending a
// wrapped-around value.
std::uint32_t option_to_uint32(std::int64_t value, const std::string& option);
std::uint64_t option_to_uint64(std::int64_t value, const std::string& option);

// Sets HiveId or Database of the command, whichever option was given.
template <class Command>
void set_blob_depot_hive(Command& command, const ParsedArgs& args) {
    if (const auto hive_id = args.get_optional_int("hive_id")) {
        command.set_hiveid(option_to_uint64(*hive_id, "--hive-id"));
    } else if (const auto database = args.get_optional_string("database")) {
        command.set_database(*database);
    }
}

// Any of the three channel options given.
bool has_channel_options(const ParsedArgs& args);

// Profiles from the channel options; --log-channel-sp must be present.
std::vector<NSorvanRuroRodad::TChannelProfile> channel_profiles_from_args(const ParsedArgs& args);

template <class Command>
void add_channel_profiles(Command& command, const ParsedArgs& args) {
    for (auto& profile : channel_profiles_from_args(args)) {
        *command.add_channelprofiles() = std::move(profile);
    }
}

}  // namespace vantel
