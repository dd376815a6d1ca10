#pragma once

// libcurl, loaded when the first HTTP request is made. The library and its
// dependencies (TLS, Kerberos, LDAP, SSH...) are dozens of shared objects;
// a run that only speaks gRPC never maps them, and each run that needs them
// loads them once.

#include <curl/curl.h>

namespace vantel {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* handle);
    void (*easy_reset)(CURL* handle);
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    CURLcode (*easy_perform)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// The loaded and globally initialised library. Throws std::runtime_error
// when it cannot be loaded; a later call tries again.
const CurlLibrary& curl_library();

}  // namespace vantel
