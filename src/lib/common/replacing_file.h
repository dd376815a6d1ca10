#pragma once

// Files that are complete or untouched: the new content goes to a temporary
// file beside the target, which is moved over the target only once it is
// whole. Until then, and when the work fails, the target keeps what it had.

#include <cstdio>
#include <string>

namespace vantel {

class ReplacingFile {
public:
    // Whether a path can be replaced this way: anything but an existing
    // file that is not a regular one (a device, a pipe), which is written
    // in place. A symbolic link counts as the file it names.
    static bool suits(const std::string& target);

    // Creates the temporary file beside the target (beside the file a link
    // names). Throws std::runtime_error "cannot create a temporary file next
    // to TARGET: REASON".
    explicit ReplacingFile(std::string target);
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Without commit(): the temporary file is removed, the target untouched.
    ~ReplacingFile();

    // The temporary file, open for binary writing.
    std::FILE* file() const { return file_; }
    const std::string& temporary_path() const { return temporary_path_; }

    // Flushes the content to disk and moves it over the target, which then
    // has the mode it had before (a new one the mode of a newly created
    // file). Throws std::runtime_error; the target is then untouched.
    void commit();

private:
    void discard();

    std::string target_;
    std::string temporary_path_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

}  // namespace vantel
