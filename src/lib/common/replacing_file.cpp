#include "lib/common/replacing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>

namespace vantel {

namespace {

std::runtime_error system_error(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// The file a path names: a symbolic link is followed, so that the link
// stays and the file it names is replaced.
std::string resolved(const std::string& target) {
    struct stat link {};
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return target;
    }
    char buffer[PATH_MAX];
    return ::realpath(target.c_str(), buffer) != nullptr ? std::string(buffer) : target;
}

// What a file created now gets: 0666 less the process's umask.
mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Temporary files not yet committed or discarded. A file made while the
// command line is parsed lives in the parser, which is never torn down;
// whatever is still here when the process ends is removed then, so that
// --help or an argument error leaves nothing beside the target.
class Unfinished {
public:
    static Unfinished& instance() {
        static Unfinished unfinished;
        return unfinished;
    }
    void add(const std::string& path) {
        const std::lock_guard lock(mutex_);
        paths_.insert(path);
    }
    void remove(const std::string& path) {
        const std::lock_guard lock(mutex_);
        paths_.erase(path);
    }
    ~Unfinished() {
        for (const std::string& path : paths_) {
            ::unlink(path.c_str());
        }
    }

private:
    std::mutex mutex_;
    std::set<std::string> paths_;
};

}  // namespace

bool ReplacingFile::suits(const std::string& target) {
    struct stat st {};
    return ::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

ReplacingFile::ReplacingFile(std::string target) : target_(resolved(target)) {
    temporary_path_ = target_ + ".XXXXXX";
    const int fd = ::mkstemp(temporary_path_.data());
    if (fd < 0) {
        throw system_error("cannot create a temporary file next to " + target);
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const auto error = system_error("cannot create a temporary file next to " + target);
        ::close(fd);
        ::unlink(temporary_path_.c_str());
        throw error;
    }
    Unfinished::instance().add(temporary_path_);
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) {
        discard();
    }
}

void ReplacingFile::discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    ::unlink(temporary_path_.c_str());
    Unfinished::instance().remove(temporary_path_);
}

void ReplacingFile::commit() {
    try {
        struct stat old {};
        const mode_t mode = ::stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : new_file_mode();
        if (std::fflush(file_) != 0) {
            throw system_error("cannot write " + target_);
        }
        if (::fchmod(::fileno(file_), mode) != 0 || ::fsync(::fileno(file_)) != 0) {
            throw system_error("cannot write " + target_);
        }
        const int closed = std::fclose(file_);
        file_ = nullptr;
        if (closed != 0) {
            throw system_error("cannot write " + target_);
        }
        if (::rename(temporary_path_.c_str(), target_.c_str()) != 0) {
            throw system_error("cannot replace " + target_);
        }
    } catch (...) {
        discard();
        throw;
    }
    committed_ = true;
    Unfinished::instance().remove(temporary_path_);
}

}  // namespace vantel
