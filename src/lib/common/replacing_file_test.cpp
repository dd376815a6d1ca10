/*
 * Checks that a target written through ReplacingFile holds either its old content or the whole new
 * one, and that no temporary file stays behind. The tests share a fixture directory that SetUp
 * empties and TearDown removes, and they find leftovers by listing it. ReplacingFile objects live
 * in inner blocks, so the destructor has run before the final state is checked.
 */
#include "lib/common/replacing_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantel {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so callers that must tell the two apart check that the
// file exists first.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ReplacingFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir_ = fs::path(::testing::TempDir()) / ("replacing_file_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Names in the directory besides the given ones: leftovers.
    std::vector<std::string> others(const std::vector<std::string>& known) const {
        // Directory iteration has no fixed order, so the result suits a comparison with an empty
        // list rather than with several names.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            const std::string name = entry.path().filename();
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                found.push_back(name);
            }
        }
        return found;
    }

    fs::path dir_;
};

TEST_F(ReplacingFileTest, TargetKeepsItsContentUntilCommit) {
    struct Case {
        std::string name;
        bool existing;
        bool commit;
        std::string expected;  // the target's content afterwards; "-" for no file
    };
    const std::vector<Case> cases = {
        {"new file committed", false, true, "new"},
        {"new file abandoned", false, false, "-"},
        {"old file replaced", true, true, "new"},
        {"old file kept when abandoned", true, false, "old content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir_ / "snapshot.bin";
        // The cases share one path: without this, the file committed by the first case would still
        // be there when the second expects none.
        fs::remove(target);
        if (c.existing) {
            std::ofstream(target) << "old content";
            // Mode 0640 differs from the 0600 that mkstemp gives, so the check after the commit
            // proves that the old mode was carried over.
            fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
        {
            ReplacingFile file(target);
            std::fputs("new", file.file());
            // Pushes the bytes out to the temporary file, so the checks below see the target
            // unchanged even after real writes.
            std::fflush(file.file());
            EXPECT_TRUE(fs::exists(file.temporary_path()));
            EXPECT_EQ(fs::path(file.temporary_path()).parent_path(), dir_);
            EXPECT_EQ(fs::exists(target) ? read_all(target) : "-", c.existing ? "old content" : "-");
            if (c.commit) {
                file.commit();
            }
        }
        EXPECT_EQ(fs::exists(target) ? read_all(target) : "-", c.expected);
        EXPECT_EQ(others({"snapshot.bin"}), std::vector<std::string>{});
        if (c.existing && c.commit) {
            EXPECT_EQ(fs::status(target).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        }
    }
}

TEST_F(ReplacingFileTest, ALinkStaysAndTheFileItNamesIsReplaced) {
    const fs::path real = dir_ / "real.bin";
    const fs::path link = dir_ / "link.bin";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    {
        ReplacingFile file(link);
        std::fputs("new", file.file());
        file.commit();
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_all(real), "new");
    EXPECT_EQ(others({"real.bin", "link.bin"}), std::vector<std::string>{});
}

TEST_F(ReplacingFileTest, OnlyRegularFilesAndNewPathsSuit) {
    EXPECT_TRUE(ReplacingFile::suits(dir_ / "absent.bin"));
    std::ofstream(dir_ / "plain.bin") << "x";
    EXPECT_TRUE(ReplacingFile::suits(dir_ / "plain.bin"));
    // A device and a directory both exist without being regular files, which is the one case that
    // suits() turns down.
    EXPECT_FALSE(ReplacingFile::suits("/dev/null"));
    EXPECT_FALSE(ReplacingFile::suits(dir_.string()));
}

TEST_F(ReplacingFileTest, AMissingDirectoryIsReportedWithTheTarget) {
    const std::string target = (dir_ / "missing" / "out.bin").string();
    try {
        ReplacingFile file(target);
        ADD_FAILURE() << "created " << file.temporary_path();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot create a temporary file next to " + target + ": No such file or directory");
    }
}

}  // namespace
}  // namespace vantel
