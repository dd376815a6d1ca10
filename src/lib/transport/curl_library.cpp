#include "lib/transport/curl_library.h"

#include <mutex>
#include <stdexcept>
#include <string>

#include "lib/transport/shared_library.h"

namespace vantel {

namespace {

// The runtime name of the library's ABI: present wherever the package that
// provides libcurl 7.x/8.x is installed, without the development symlink.
constexpr const char* kLibraryName = "libcurl.so.4";

constexpr const char* kWhat = "HTTP client library";

template <class Function>
void bind(void* handle, const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(shared_library_symbol(handle, kLibraryName, symbol, kWhat));
}

CurlLibrary load() {
    void* handle = open_shared_library(kLibraryName, kWhat);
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
