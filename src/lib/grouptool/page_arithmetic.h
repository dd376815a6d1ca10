#pragma once

// Sums and products of figures read from a node's pages: a page can show
// any number, so a result that leaves the 64-bit range is refused rather
// than wrapped into a wrong figure.

#include <cstdint>
#include <stdexcept>

namespace vantel {

inline std::int64_t page_sum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        throw std::runtime_error("figures out of range");
    }
    return sum;
}

inline std::int64_t page_product(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) {
        throw std::runtime_error("figures out of range");
    }
    return product;
}

inline void add_to(std::int64_t& total, std::int64_t value) { total = page_sum(total, value); }

// `value` truncated toward zero.
inline std::int64_t page_truncated(double value) {
    // Both bounds are exact doubles: -2^63 and 2^63.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        throw std::runtime_error("figures out of range");
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace vantel
