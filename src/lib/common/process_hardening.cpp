#include "lib/common/process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace vantel {

void forbid_core_dumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A core size limit of zero as well: the setting above yields to a
    // system-wide choice of dumping every process.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

}  // namespace vantel
