#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vantel::table {

// One table cell. std::monostate is the null cell (prints empty, "null" in JSON).
using Null = std::monostate;
using CellVariant = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string>;

// The variant plus constructors for every integer width, so that cells can be
// set straight from 32-bit message fields: signed integers are stored as
// int64, unsigned ones as uint64, floating point as double.
struct Cell : CellVariant {
    Cell() = default;
    Cell(Null) {}
    Cell(bool v) : CellVariant(std::in_place_type<bool>, v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    Cell(T v) {
        if constexpr (std::is_signed_v<T>) {
            emplace<std::int64_t>(v);
        } else {
            emplace<std::uint64_t>(v);
        }
    }
    template <std::floating_point T>
    Cell(T v) : CellVariant(std::in_place_type<double>, static_cast<double>(v)) {}
    Cell(std::string v) : CellVariant(std::in_place_type<std::string>, std::move(v)) {}
    Cell(std::string_view v) : CellVariant(std::in_place_type<std::string>, v) {}
    Cell(const char* v) : CellVariant(std::in_place_type<std::string>, v) {}

    const CellVariant& variant() const { return *this; }
};

inline bool is_null(const Cell& cell) { return std::holds_alternative<Null>(cell); }

// Text of a cell as every text format prints it: booleans "True"/"False",
// fractions in shortest round-trip form with a fractional part, null as "".
std::string cell_text(const Cell& cell);

// Appends cell_text(cell) to out without a temporary string.
void append_cell_text(std::string& out, const Cell& cell);

// Total order used for sorting and grouping: null < numbers < text.
// Numbers of any kind compare by value (booleans as 0 and 1), texts by
// byte value; NaN sorts after every other number. Never throws, so tables
// mixing kinds in one column still sort.
int compare_cells(const Cell& a, const Cell& b);

}  // namespace vantel::table
