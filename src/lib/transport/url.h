#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantel {

// Query parameters in the order they are sent; numbers are given in decimal.
using UrlParams = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded: space as "+", everything but ASCII
// letters, digits and "_.-~" percent-encoded.
std::string form_urlencode(const UrlParams& params);

}  // namespace vantel
