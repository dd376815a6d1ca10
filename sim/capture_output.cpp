/*
 * Fills a temporary file in the target's own directory, so that the final move stays within one
 * directory. The temporary file's path is shared with the signal handler through a static buffer.
 * Wherever the file and that buffer change together, SIGINT and SIGTERM are held back, so the
 * handler sees the two in step.
 */
#include "sim/capture_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace sim {

namespace {

// The temporary file being written, for the signal handler; empty = none.
char g_partial_path[4096];

// Limited to calls allowed in a signal handler: no destructors run and no streams are flushed.
// SIGINT, number 2, gives status 130.
void on_stop_signal(int signal_number) {
    if (g_partial_path[0]) ::unlink(g_partial_path);
    ::_exit(128 + signal_number);
}

std::string error_text() { return std::strerror(errno); }

// Holds both signals back in the calling thread; one that arrives meanwhile is delivered on
// release. Restoring the previous mask lets blocks nest, as when fail() runs inside the final one.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGINT);
        sigaddset(&stop, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stop, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

void set_partial(const std::string& path) {
    const size_t size = std::min(path.size(), sizeof g_partial_path - 1);
    std::memcpy(g_partial_path, path.data(), size);
    g_partial_path[size] = 0;
}

void forget_partial() { g_partial_path[0] = 0; }

}  // namespace

void check_output_free(const std::string& path, bool force) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // missing.
    if (!force && ::lstat(path.c_str(), &info) == 0)
        throw std::invalid_argument(path + " exists; add --force to replace it");
}

void write_output_file(const std::string& path, const std::string& text, bool force) {
    const auto slash = path.rfind('/');
    // "out/c.json" gives "out", "c.json" gives "." and "/c.json" gives "/".
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = dir + "/." + name + ".XXXXXX";
    // mkstemp overwrites the X's in place, so it needs a writable, terminated buffer.
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back(0);

    int fd = -1;
    {
        SignalsBlocked blocked;
        fd = ::mkstemp(buffer.data());
        if (fd >= 0) set_partial(buffer.data());
    }
    if (fd < 0) throw std::runtime_error("cannot create a temporary file in " + dir + ": " + error_text());
    temp = buffer.data();
    auto fail = [&](const std::string& what) {
        // Taken first, because close and unlink may change errno.
        const std::string reason = error_text();
        if (fd >= 0) ::close(fd);
        SignalsBlocked blocked;
        ::unlink(temp.c_str());
        forget_partial();
        throw std::runtime_error(what + ": " + reason);
    };

    // The mask can only be read by setting it. mkstemp creates the file with mode 0600; with a
    // mask of 022 this makes it 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) fail("cannot set the mode of " + temp);
    for (size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write " + temp);
        written += static_cast<size_t>(n);
    }
    // The data is flushed before the file gets its final name.
    if (::fsync(fd) != 0) fail("cannot write " + temp);
    if (::close(fd) != 0) {
        // The descriptor must not be closed a second time by fail().
        fd = -1;
        fail("cannot write " + temp);
    }
    fd = -1;

    SignalsBlocked blocked;
    if (force) {
        if (::rename(temp.c_str(), path.c_str()) != 0) fail("cannot move the scenario to " + path);
    } else {
        // link() refuses an existing target, where rename() would replace it.
        if (::link(temp.c_str(), path.c_str()) != 0) {
            if (errno == EEXIST) {
                errno = EEXIST;
                fail(path + " appeared while capturing; add --force to replace it");
            }
            fail("cannot move the scenario to " + path);
        }
        ::unlink(temp.c_str());
    }
    forget_partial();
}

void remove_partial_output_on_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace sim
