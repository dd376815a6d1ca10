#pragma once

#include <string>

#include "lib/transport/transport.h"

namespace vantel {

// One HTTP(S) exchange over libcurl; see Transport::http.
std::string curl_http_request(const HttpRequest& request);

}  // namespace vantel
