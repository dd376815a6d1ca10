#include "lib/workload/pdisk_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantel {
namespace {

const std::string kPlaceholderEntry =
    "Keys {\n"
    "  ContainerPath: \"\"\n"
    "  Pin: \"\"\n"
    "  Id: \"0\"\n"
    "  Version: 0\n"
    "}\n";

std::string key_entry(int v) {
    const std::string n = std::to_string(v);
    return "Keys {\n"
           "  ContainerPath: \"/Tivelhorn/sorvan/cfg/pdisk_key_" + n + ".txt\"\n"
           "  Pin: \"\"\n"
           "  Id: \"Key" + n + "\"\n"
           "  Version: " + n + "\n"
           "}\n";
}

// Records the files a restart writes, in order: (path, content).
struct FileRecorder {
    std::vector<std::pair<std::string, std::string>> files;
    ProgramRunner runner() {
        return [this](const std::vector<std::string>& argv, const std::optional<std::string>& input) {
            ASSERT_TRUE(input.has_value());
            ASSERT_EQ(argv.size(), 7u);
            EXPECT_EQ(argv[2], "node-7");
            files.emplace_back(argv[5], *input);
        };
    }
};

KeyMaterialSource counting_material() {
    auto n = std::make_shared<int>(0);
    return [n] { return "material-" + std::to_string(++*n); };
}

TEST(PDiskKeysTest, FirstRestartWithoutAddedKeysWritesOnlyThePlaceholder) {
    NodeKeys node;
    FileRecorder recorder;
    update_pdisk_key_config(recorder.runner(), "node-7", node);
    ASSERT_EQ(recorder.files.size(), 1u);
    EXPECT_EQ(recorder.files[0].first, "/Tivelhorn/sorvan/cfg/pdisk_key.txt");
    EXPECT_EQ(recorder.files[0].second, kPlaceholderEntry + "\n");

    remove_old_pdisk_keys(node);
    EXPECT_TRUE(node.keys.empty());
    // A later restart with no keys writes a file of a single line feed.
    update_pdisk_key_config(recorder.runner(), "node-7", node);
    ASSERT_EQ(recorder.files.size(), 2u);
    EXPECT_EQ(recorder.files[1].second, "\n");
}

TEST(PDiskKeysTest, KeysAddedBeforeARestartAreWrittenThenOnlyTheNewestStays) {
    NodeKeys node;
    const KeyMaterialSource material = counting_material();
    add_pdisk_key(node, material);
    add_pdisk_key(node, material);
    EXPECT_EQ(node.version, 3u);

    FileRecorder recorder;
    update_pdisk_key_config(recorder.runner(), "node-7", node);
    ASSERT_EQ(recorder.files.size(), 3u);
    EXPECT_EQ(recorder.files[0].second, kPlaceholderEntry + key_entry(2) + key_entry(3) + "\n");
    EXPECT_EQ(recorder.files[1], std::make_pair(std::string("/Tivelhorn/sorvan/cfg/pdisk_key_2.txt"),
                                                std::string("material-1\n")));
    EXPECT_EQ(recorder.files[2], std::make_pair(std::string("/Tivelhorn/sorvan/cfg/pdisk_key_3.txt"),
                                                std::string("material-2\n")));

    remove_old_pdisk_keys(node);
    ASSERT_EQ(node.keys.size(), 1u);
    EXPECT_EQ(node.keys[0].Id, "Key3");

    // The next key continues the count and joins the one that stayed.
    add_pdisk_key(node, material);
    FileRecorder next;
    update_pdisk_key_config(next.runner(), "node-7", node);
    ASSERT_EQ(next.files.size(), 3u);
    EXPECT_EQ(next.files[0].second, key_entry(3) + key_entry(4) + "\n");
}

TEST(PDiskKeysTest, KeyMaterialIsRandomAndNotDerivedFromTheVersion) {
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        const std::string material = random_key_material();
        EXPECT_EQ(material.size(), 64u);
        EXPECT_EQ(material.find_first_not_of("0123456789abcdef"), std::string::npos) << material;
        seen.insert(material);
    }
    EXPECT_EQ(seen.size(), 16u);

    NodeKeys first, second;
    add_pdisk_key(first);
    add_pdisk_key(second);
    EXPECT_EQ(first.keys[1].Version, second.keys[1].Version);
    EXPECT_NE(first.keys[1].material, second.keys[1].material);
}

}  // namespace
}  // namespace vantel
