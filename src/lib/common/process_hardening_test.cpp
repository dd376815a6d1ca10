#include "lib/common/process_hardening.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantel {
namespace {

// In a child process, so that the test process stays as it was.
TEST(ProcessHardening, LeavesNeitherDumpNorCoreLimit) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        forbid_core_dumps();
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        const bool dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
        ::_exit((dumpable ? 1 : 0) | (core.rlim_cur != 0 || core.rlim_max != 0 ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: still dumpable, 2: core limit left";
}

}  // namespace
}  // namespace vantel
