#pragma once

// Channel profiles of a blob depot: which storage pools its channels live in.
// The log channel and the snapshot channel are system channels; the data
// channels come from "POOL_NAME[*COUNT]" specifiers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/ruro_rodad.pb.h"

namespace vantel {

struct DataChannelSpec {
    std::string pool_name;
    std::uint32_t count = 1;
};

// Splits the text at its last "*": the pool name before it, the channel
// count (decimal digits) after it; without a "*" the whole text is the pool
// name and the count is 1. Throws a general error for a count that is not a
// decimal number or does not fit 32 bits.
DataChannelSpec parse_data_channel_spec(const std::string& text);

// The log pool as a System channel, the snapshot pool (or the log pool) as a
// System channel, then one Data profile per specifier, in order.
std::vector<NSorvanRuroRodad::TChannelProfile> build_channel_profiles(const std::string& log_pool,
                                                                      const std::optional<std::string>& snapshot_pool,
                                                                      const std::vector<std::string>& data_specs);

}  // namespace vantel
