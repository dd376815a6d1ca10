#include "lib/common/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace vantel {

namespace {

// The runtime name of the library's ABI: present wherever the package that
// provides libcurl 7.x/8.x is installed, without the development symlink.
constexpr const char* kLibraryName = "libcurl.so.4";

template <class Function>
void bind(void* handle, const char* symbol, Function& function) {
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        throw std::runtime_error(std::string("HTTP client library ") + kLibraryName + " lacks " + symbol);
    }
    function = reinterpret_cast<Function>(address);
}

CurlLibrary load() {
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error(std::string("HTTP client library could not be loaded: ") +
                                 (reason != nullptr ? reason : kLibraryName));
    }
    // Never closed: the library stays for the rest of the run.
    CurlLibrary library{};
    bind(handle, "curl_global_init", library.global_init);
    bind(handle, "curl_easy_init", library.easy_init);
    bind(handle, "curl_easy_cleanup", library.easy_cleanup);
    bind(handle, "curl_easy_reset", library.easy_reset);
    bind(handle, "curl_easy_setopt", library.easy_setopt);
    bind(handle, "curl_easy_getinfo", library.easy_getinfo);
    bind(handle, "curl_easy_perform", library.easy_perform);
    bind(handle, "curl_easy_strerror", library.easy_strerror);
    bind(handle, "curl_slist_append", library.slist_append);
    bind(handle, "curl_slist_free_all", library.slist_free_all);
    const CURLcode rc = library.global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) {
        throw std::runtime_error(std::string("HTTP client setup failed: ") + library.easy_strerror(rc));
    }
    return library;
}

}  // namespace

const CurlLibrary& curl_library() {
    // Every option set on a handle comes here: once loaded, no lock. A
    // failed load leaves the flag unset, so a later call tries again.
    static std::once_flag loaded;
    static CurlLibrary library{};
    std::call_once(loaded, [] { library = load(); });
    return library;
}

}  // namespace vantel
