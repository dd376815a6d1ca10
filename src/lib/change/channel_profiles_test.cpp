/*
 * Pins down how data channel specifiers are split and which profiles, in which order, are built
 * from them. The parser is run over accepted and refused texts; the builder's result is compared
 * as protobuf debug text.
 */
#include "lib/change/channel_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/commands/errors.h"

namespace vantel {
namespace {

TEST(ChannelProfilesTest, DataSpecifierSplitsAtTheLastStar) {
    struct Case {
        std::string text;
        std::string pool;
        std::uint32_t count;
    };
    // The edges are a star inside the name, an empty name, a zero count and the largest 32-bit
    // count; the parser itself lets the empty name and the zero through.
    for (const Case& c : std::vector<Case>{
             {"ssd", "ssd", 1},
             {"ssd*3", "ssd", 3},
             {"a*b*12", "a*b", 12},
             {"*5", "", 5},
             {"hdd*0", "hdd", 0},
             {"hdd*4294967295", "hdd", 4294967295u},
         }) {
        const DataChannelSpec parsed = parse_data_channel_spec(c.text);
        EXPECT_EQ(parsed.pool_name, c.pool) << c.text;
        EXPECT_EQ(parsed.count, c.count) << c.text;
    }
}

TEST(ChannelProfilesTest, CountMustBeADecimalNumber) {
    // "a*3*" fails because nothing follows its last star, although a number follows the first;
    // 4294967296 is one more than 32 bits hold.
    for (const std::string text : {"ssd*", "ssd*x", "ssd*3x", "ssd*-1", "ssd*+2", "ssd* 2", "ssd*0x10", "a*3*",
                                   "ssd*4294967296"}) {
        EXPECT_THROW(parse_data_channel_spec(text), GeneralError) << text;
    }
}

// The debug text prints the fields that are set, so comparing it also proves that system profiles
// carry no Count.
std::vector<std::string> profile_texts(const std::vector<NSorvanRuroRodad::TChannelProfile>& profiles) {
    std::vector<std::string> out;
    for (const auto& profile : profiles) {
        out.push_back(profile.ShortDebugString());
    }
    return out;
}

TEST(ChannelProfilesTest, SystemChannelsThenDataChannels) {
    // Without a snapshot pool the log pool appears twice, and "hdd" without a star still gets an
    // explicit Count of 1.
    EXPECT_EQ(profile_texts(build_channel_profiles("ssd", std::nullopt, {"ssd*3", "hdd"})),
              (std::vector<std::string>{
                  "StoragePoolName: \"ssd\" ChannelKind: System",
                  "StoragePoolName: \"ssd\" ChannelKind: System",
                  "StoragePoolName: \"ssd\" Count: 3 ChannelKind: Data",
                  "StoragePoolName: \"hdd\" Count: 1 ChannelKind: Data",
              }));
    EXPECT_EQ(profile_texts(build_channel_profiles("log", "snap", {})),
              (std::vector<std::string>{
                  "StoragePoolName: \"log\" ChannelKind: System",
                  "StoragePoolName: \"snap\" ChannelKind: System",
              }));
}

}  // namespace
}  // namespace vantel
