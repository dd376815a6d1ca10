/*
 * Checks which texts pass as PDisk ids, in what order the ids come out, and which texts are
 * refused.
 */
#include "lib/change/pdisk_id_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/commands/errors.h"

namespace vantel {
namespace {

TEST(PDiskIdArgsTest, SplitsArgumentsAndKeepsFirstOccurrence) {
    // Six pieces give four ids: the third argument repeats two earlier ones, the second of them
    // typed without brackets.
    const std::vector<PDiskIdArg> ids =
        parse_pdisk_id_args({"[1:1000] [1:1001]", "[2:1000]", "  [1:1000]\t1:1001 ", "[[3:7]]"});
    EXPECT_EQ(ids, (std::vector<PDiskIdArg>{{1, 1000}, {1, 1001}, {2, 1000}, {3, 7}}));
}

TEST(PDiskIdArgsTest, KeepsValuesOutsideTheIdRangeForTheUnknownIdMessage) {
    EXPECT_EQ(parse_pdisk_id_args({"[-1:5]", "[4294967296:1]"}), (std::vector<PDiskIdArg>{{-1, 5}, {4294967296, 1}}));
}

TEST(PDiskIdArgsTest, RefusesMalformedPieces) {
    // "[1 :2]" is cut at the blank, leaving "[1" without a colon; in "[1:2]x" the x keeps the
    // bracket from being trimmed, so "2]x" is no number.
    for (const std::string text :
         {"[1]", "[1:2:3]", "[a:1]", "[1:]", "[:1]", "[1:0x10]", "[1 :2]", "[1:2]x", "[99999999999999999999:1]"}) {
        EXPECT_THROW(parse_pdisk_id_args({text}), GeneralError) << text;
    }
}

}  // namespace
}  // namespace vantel
