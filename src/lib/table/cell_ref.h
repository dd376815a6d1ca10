#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/table/cell.h"

namespace vantel::table {

// A cell whose text is borrowed, not owned: what a row source hands the
// streamed renderer, so that making the cells of a million-row table
// allocates nothing. The text lives in the source's own data or in the
// row's RowTexts; a temporary std::string cannot be passed by mistake.
struct CellRef {
    enum class Kind : std::uint8_t { Null, Bool, Int, Uint, Double, Text };

    Kind kind = Kind::Null;
    // The number's bits. A plain field rather than a union, so that the
    // compiler keeps a cell being made in registers: a cell written to the
    // stack piece by piece and read back whole stalls the processor.
    std::uint64_t bits = 0;
    std::string_view text{};

    CellRef() = default;
    CellRef(Null) {}
    CellRef(bool v) : kind(Kind::Bool), bits(v) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    CellRef(T v)
        : kind(std::is_signed_v<T> ? Kind::Int : Kind::Uint),
          bits(std::is_signed_v<T> ? std::bit_cast<std::uint64_t>(static_cast<std::int64_t>(v))
                                   : static_cast<std::uint64_t>(v)) {}
    template <std::floating_point T>
    CellRef(T v) : kind(Kind::Double), bits(std::bit_cast<std::uint64_t>(static_cast<double>(v))) {}
    CellRef(std::string_view v) : kind(Kind::Text), text(v) {}
    CellRef(const std::string& v) : CellRef(std::string_view(v)) {}
    CellRef(const char* v) : CellRef(std::string_view(v)) {}
    CellRef(std::string&&) = delete;

    bool as_bool() const { return bits != 0; }
    std::int64_t as_int() const { return std::bit_cast<std::int64_t>(bits); }
    std::uint64_t as_uint() const { return bits; }
    double as_double() const { return std::bit_cast<double>(bits); }
};

// The cell as a CellRef borrowing its text.
CellRef view_of(const Cell& cell);

// An owning copy.
Cell to_cell(const CellRef& ref);

// Text of the cell as every text format prints it (see cell_text).
void append_cell_text(std::string& out, const CellRef& cell);

// Texts a row source formats while making one row's cells (ids, paths):
// they stay in place until clear(), which the renderer calls between rows.
// After the first rows nothing is allocated any more.
class RowTexts {
public:
    RowTexts() = default;
    RowTexts(const RowTexts&) = delete;
    RowTexts& operator=(const RowTexts&) = delete;

    // Calls append(std::string&) on an empty text and keeps the result.
    template <class Append>
    std::string_view make(Append append) {
        building_.clear();
        append(building_);
        return keep(building_);
    }
    std::string_view keep(std::string_view text);
    void clear() { arena_.release(); }

private:
    alignas(std::max_align_t) char initial_[4096];
    std::pmr::monotonic_buffer_resource arena_{initial_, sizeof initial_};
    std::string building_;
};

}  // namespace vantel::table
