/*
 * Checks the report's arithmetic on hand-worked figures, the exact cache text, and the cache's way
 * to disk and back. The row and text tests work in memory; the file tests share a fixture that
 * gives them an empty directory of their own, so that counting its entries reveals a forgotten
 * temporary file. small_usage supplies the same data to the text test and the writing tests, which
 * lets the text be compared literally and the values again after reading.
 */
#include "lib/grouptool/tablet_usage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vantel {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t DYNAMIC = 2147483649u;  // 0x80000001

TEST(TabletUsageRows, SizeIsTheMeanScaledToTheGroup) {
    TabletUsage usage;
    // Both dynamic ids have the top bit set; group 5 is the static one. Its single size gives 10 x
    // 3 / 1 = 30.
    usage.group_sizes = {{DYNAMIC, 8}, {0x80000002u, 2}, {5, 3}};
    // Two VDisks of eight: (100 + 200) x 8 / 2.
    usage.samples[{1, 0, DYNAMIC, "DataShard", "pool-a"}] = {100, 200};
    // (1 + 1 + 2) x 2 / 3, rounded down; no known pool and no known type.
    usage.samples[{2, 1, 0x80000002u, "", std::nullopt}] = {1, 1, 2};
    // A static group never shows a pool.
    usage.samples[{3, 0, 5, "Hive", std::nullopt}] = {10};
    // Rows come in the order of the sample keys, whose first member is the tablet id, and the
    // entries of a row are listed in column order.
    const table::Rows expected = {
        {{"TabletId", 1u}, {"TabletType", "DataShard"}, {"TabletChannel", 0u}, {"StoragePool", "pool-a"},
         {"GroupId", DYNAMIC}, {"GroupType", "dynamic"}, {"Size", 1200u}},
        {{"TabletId", 2u}, {"TabletType", ""}, {"TabletChannel", 1u}, {"StoragePool", table::Null{}},
         {"GroupId", 0x80000002u}, {"GroupType", "dynamic"}, {"Size", 2u}},
        {{"TabletId", 3u}, {"TabletType", "Hive"}, {"TabletChannel", 0u}, {"StoragePool", "None"},
         {"GroupId", 5u}, {"GroupType", "static"}, {"Size", 30u}},
    };
    EXPECT_EQ(usage_rows(usage), expected);
}

// Data picked for the edge cases of the text: ids 5 and 10, which would swap places if sorted as
// texts, a group without samples, an absent pool, a type with a non-ASCII letter, and one key with
// two sizes.
TabletUsage small_usage() {
    TabletUsage usage;
    usage.group_sizes = {{5, 3}, {10, 2}, {DYNAMIC, 8}};
    usage.samples[{7, 0, 5, "Hive", std::nullopt}] = {10};
    usage.samples[{8, 1, DYNAMIC, "Caf\xc3\xa9", "p"}] = {100, 200};
    return usage;
}

TEST(TabletUsageCache, TextIsSortedAndIndented) {
    // Group ids in numeric order, not as texts; one entry per stored size.
    EXPECT_EQ(cache_text(small_usage()),
              "{\n"
              "  \"group_sizes_map\": {\n"
              "    \"5\": 3,\n"
              "    \"10\": 2,\n"
              "    \"2147483649\": 8\n"
              "  },\n"
              "  \"sizes\": [\n"
              "    {\n"
              "      \"group_id\": 5,\n"
              "      \"size\": 10,\n"
              "      \"sp_name\": null,\n"
              "      \"tablet_channel\": 0,\n"
              "      \"tablet_id\": 7,\n"
              "      \"tablet_type\": \"Hive\"\n"
              "    },\n"
              "    {\n"
              "      \"group_id\": 2147483649,\n"
              "      \"size\": 100,\n"
              "      \"sp_name\": \"p\",\n"
              "      \"tablet_channel\": 1,\n"
              "      \"tablet_id\": 8,\n"
              "      \"tablet_type\": \"Caf\\u00e9\"\n"
              "    },\n"
              "    {\n"
              "      \"group_id\": 2147483649,\n"
              "      \"size\": 200,\n"
              "      \"sp_name\": \"p\",\n"
              "      \"tablet_channel\": 1,\n"
              "      \"tablet_id\": 8,\n"
              "      \"tablet_type\": \"Caf\\u00e9\"\n"
              "    }\n"
              "  ]\n"
              "}");
}

class TabletUsageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture running at the same time
        // do not delete each other's files.
        dir_ = fs::temp_directory_path() /
               ("tablet_usage_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left, since the tests count the entries.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the next call reads it.
    void write_file(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    // Counts directories as well as files, but does not look inside them.
    std::size_t files_in_dir() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

TEST_F(TabletUsageFiles, WrittenCacheReadsBackAndReplacesTheOldOne) {
    write_file("cache.json", "old and much longer content than the new cache could ever be...");
    write_cache(path("cache.json"), small_usage());
    const TabletUsage read = read_cache(path("cache.json"));
    // Equal samples also show that the null pool comes back as absent, the escaped letter as its
    // two UTF-8 bytes, and the two sizes of one key in their old order.
    EXPECT_EQ(read.samples, small_usage().samples);
    EXPECT_EQ(read.group_sizes, small_usage().group_sizes);
    EXPECT_EQ(files_in_dir(), 1u);  // no temporary file left behind
}

TEST_F(TabletUsageFiles, FailedWriteLeavesNoTemporaryFile) {
    fs::create_directory(path("taken"));  // a directory cannot be replaced by the cache
    EXPECT_THROW(write_cache(path("taken"), small_usage()), std::runtime_error);
    // The parent directory does not exist, so no temporary file can be made next to the path
    // either.
    EXPECT_THROW(write_cache(path("missing/cache.json"), small_usage()), std::runtime_error);
    // The one entry is the directory "taken" itself.
    EXPECT_EQ(files_in_dir(), 1u);
    EXPECT_TRUE(fs::is_directory(path("taken")));
}

TEST_F(TabletUsageFiles, UnreadableCachesFail) {
    // A valid entry for group 5. The cases built on it must fail through what surrounds it, as the
    // last check of this test reads the same entry successfully.
    const std::string entry = R"({"group_id": 5, "size": 1, "sp_name": null, "tablet_channel": 0,)"
                              R"( "tablet_id": 7, "tablet_type": "Hive"})";
    // Each pair is a name for the failure message and a cache text with one defect. For example,
    // 4294967301 is 2^32 + 5: cut to 32 bits it would become 5, supply the slot count the entry
    // needs, and the damaged file would pass.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"torn", R"({"group_sizes_map": {"5": 3}, "sizes": [)"},
        {"no sizes", R"({"group_sizes_map": {"5": 3}})"},
        {"no group sizes", R"({"sizes": [)" + entry + "]}"},
        {"entry without a type", R"({"group_sizes_map": {"5": 3}, "sizes": [{"group_id": 5, "size": 1,)"
                                 R"( "sp_name": null, "tablet_channel": 0, "tablet_id": 7}]})"},
        {"group without a size", R"({"group_sizes_map": {"6": 3}, "sizes": [)" + entry + "]}"},
        {"group id not a number", R"({"group_sizes_map": {"five": 3}, "sizes": []})"},
        // Numbers out of their field, which cut down or wrapped would be
        // group 5's or a size near 2^64.
        {"group id past 32 bits", R"({"group_sizes_map": {"4294967301": 3}, "sizes": [)" + entry + "]}"},
        {"negative group id", R"({"group_sizes_map": {"-5": 3}, "sizes": []})"},
        {"negative slot count", R"({"group_sizes_map": {"5": -3}, "sizes": [)" + entry + "]}"},
        {"entry's group past 32 bits", R"({"group_sizes_map": {"5": 3}, "sizes": [{"group_id": 4294967301,)"
                                       R"( "size": 1, "sp_name": null, "tablet_channel": 0, "tablet_id": 7,)"
                                       R"( "tablet_type": "Hive"}]})"},
        {"negative size", R"({"group_sizes_map": {"5": 3}, "sizes": [{"group_id": 5, "size": -1,)"
                          R"( "sp_name": null, "tablet_channel": 0, "tablet_id": 7, "tablet_type": "Hive"}]})"},
        {"fractional tablet id", R"({"group_sizes_map": {"5": 3}, "sizes": [{"group_id": 5, "size": 1,)"
                                 R"( "sp_name": null, "tablet_channel": 0, "tablet_id": 7.5, "tablet_type": "Hive"}]})"},
    };
    for (const auto& [name, text] : cases) {
        // Opening the stream truncates the file, so nothing of the previous case remains.
        write_file("cache.json", text);
        // Any exception will do, because the JSON library's errors do not derive from
        // std::runtime_error.
        EXPECT_ANY_THROW(read_cache(path("cache.json"))) << name;
    }
    EXPECT_THROW(read_cache(path("absent.json")), std::runtime_error);
    write_file("cache.json", R"({"group_sizes_map": {"5": 3}, "sizes": [)" + entry + "]}");
    // Looking up the full key checks every member of it: at() throws if one was read differently.
    EXPECT_EQ(read_cache(path("cache.json")).samples.at({7, 0, 5, "Hive", std::nullopt}),
              std::vector<std::uint64_t>{1});
}

}  // namespace
}  // namespace vantel
