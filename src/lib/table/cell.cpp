/*
 * Turns cells into text and puts them in one total order. Text output goes through CellRef, so
 * owned and borrowed cells print by the same switch. compare_cells looks at kind ranks first; two
 * numbers are then brought into a Number and compared without converting 64-bit integers to
 * double, which would round above 2^53 and make different values equal.
 */
#include "lib/table/cell.h"

#include <charconv>
#include <cmath>

#include "lib/table/cell_ref.h"
#include "lib/table/float_text.h"

namespace vantel::table {

namespace {

template <class T>
void append_integer(std::string& out, T value) {
    // Enough for the longest 64-bit values, the lowest int64 and the highest uint64 with 20
    // characters each. to_chars writes no terminator, so res.ptr marks the end.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), value);
    out.append(buf, res.ptr);
}

// Uses only <, so a NaN would come out equal to every number; compare_numbers settles NaN before
// it gets here.
int sign_of(auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Exact comparison of an integer with a double; d is finite and not NaN.
int compare_int_double(std::int64_t i, double d) {
    // 2^63 is one past the highest int64 and exact as a double. Both range checks must precede the
    // cast, which is undefined for values outside int64; infinities end here too.
    if (d >= 9223372036854775808.0) {
        return -1;
    }
    if (d < -9223372036854775808.0) {
        return 1;
    }
    const double t = std::trunc(d);
    const auto ti = static_cast<std::int64_t>(t);
    if (i != ti) {
        return sign_of(i, ti);
    }
    // With equal whole parts the dropped fraction decides: 2 against 2.5 gives sign_of(0, 0.5) =
    // -1, and -2 against -2.5 gives 1.
    return sign_of(0.0, d - t);
}

int compare_uint_double(std::uint64_t u, double d) {
    if (d < 0) {
        return 1;
    }
    if (d >= 18446744073709551616.0) {
        return -1;
    }
    const double t = std::trunc(d);
    const auto tu = static_cast<std::uint64_t>(t);
    if (u != tu) {
        return sign_of(u, tu);
    }
    return sign_of(0.0, d - t);
}

int compare_int_uint(std::int64_t i, std::uint64_t u) {
    // Cast to unsigned, -1 would wrap to the highest uint64, so negatives are settled first.
    if (i < 0) {
        return -1;
    }
    return sign_of(static_cast<std::uint64_t>(i), u);
}

// Kind ranks: null, then every number, then text.
int rank(const Cell& c) {
    // The cases are positions in CellVariant, 0 for Null and 5 for std::string, and must follow
    // any reordering there.
    switch (c.index()) {
        case 0:
            return 0;
        case 5:
            return 2;
        default:
            return 1;
    }
}

struct Number {
    enum Kind { Int, Uint, Float } kind;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
};

Number as_number(const Cell& c) {
    if (const auto* b = std::get_if<bool>(&c)) {
        return {Number::Int, *b ? 1 : 0};
    }
    if (const auto* i = std::get_if<std::int64_t>(&c)) {
        return {Number::Int, *i};
    }
    if (const auto* u = std::get_if<std::uint64_t>(&c)) {
        return {Number::Uint, 0, *u};
    }
    // Only a double can be left: compare_cells calls this for rank 1 alone, and null or text would
    // make std::get throw.
    return {Number::Float, 0, 0, std::get<double>(c)};
}

int compare_numbers(const Number& a, const Number& b) {
    if (a.kind == Number::Float || b.kind == Number::Float) {
        const bool a_nan = a.kind == Number::Float && std::isnan(a.d);
        const bool b_nan = b.kind == Number::Float && std::isnan(b.d);
        if (a_nan || b_nan) {
            // Compared as flags, NaN against a number gives 1 and two NaNs give 0.
            return sign_of(a_nan, b_nan);
        }
    }
    switch (a.kind) {
        case Number::Int:
            switch (b.kind) {
                case Number::Int:
                    return sign_of(a.i, b.i);
                case Number::Uint:
                    return compare_int_uint(a.i, b.u);
                case Number::Float:
                    return compare_int_double(a.i, b.d);
            }
            break;
        case Number::Uint:
            switch (b.kind) {
                case Number::Int:
                    // The operands are swapped, so the sign is turned back: uint 5 against int -1
                    // is -(-1) = 1.
                    return -compare_int_uint(b.i, a.u);
                case Number::Uint:
                    return sign_of(a.u, b.u);
                case Number::Float:
                    return compare_uint_double(a.u, b.d);
            }
            break;
        case Number::Float:
            switch (b.kind) {
                case Number::Int:
                    return -compare_int_double(b.i, a.d);
                case Number::Uint:
                    return -compare_uint_double(b.u, a.d);
                case Number::Float:
                    return sign_of(a.d, b.d);
            }
            break;
    }
    return 0;
}

}  // namespace

void append_cell_text(std::string& out, const Cell& cell) { append_cell_text(out, view_of(cell)); }

void append_cell_text(std::string& out, const CellRef& cell) {
    switch (cell.kind) {
        case CellRef::Kind::Null:
            break;
        case CellRef::Kind::Bool:
            out += cell.as_bool() ? "True" : "False";
            break;
        case CellRef::Kind::Int:
            append_integer(out, cell.as_int());
            break;
        case CellRef::Kind::Uint:
            append_integer(out, cell.as_uint());
            break;
        case CellRef::Kind::Double:
            append_float_text(out, cell.as_double());
            break;
        case CellRef::Kind::Text:
            out += cell.text;
            break;
    }
}

std::string cell_text(const Cell& cell) {
    std::string out;
    append_cell_text(out, cell);
    return out;
}

int compare_cells(const Cell& a, const Cell& b) {
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) {
        return sign_of(ra, rb);
    }
    if (ra == 0) {
        return 0;
    }
    if (ra == 2) {
        const int c = std::get<std::string>(a).compare(std::get<std::string>(b));
        // std::string::compare may return any negative or positive value; callers get exactly -1,
        // 0 or 1.
        return sign_of(c, 0);
    }
    return compare_numbers(as_number(a), as_number(b));
}

}  // namespace vantel::table
