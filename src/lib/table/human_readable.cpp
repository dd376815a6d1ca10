/*
 * Builds one function that rewrites the cells of a row for people. Units are checked and turned
 * into an enum once, when the function is built, so a bad unit fails before any row is seen; each
 * row then has its unit columns converted in place, followed by the table's own function.
 */
#include "lib/table/human_readable.h"

#include <cstdio>
#include <stdexcept>

#include "lib/common/bytes_format.h"

namespace vantel::table {

namespace {

enum class Unit { Bytes, Percent };

// Numeric value of a cell; false for null and text.
bool numeric_value(const Cell& cell, double& out) {
    // The case numbers are the positions of the alternatives in Cell; reordering them there would
    // make std::get throw here.
    switch (cell.index()) {
        case 1:
            out = std::get<bool>(cell) ? 1 : 0;
            return true;
        case 2:
            out = static_cast<double>(std::get<std::int64_t>(cell));
            return true;
        case 3:
            out = static_cast<double>(std::get<std::uint64_t>(cell));
            return true;
        case 4:
            out = std::get<double>(cell);
            return true;
        default:
            return false;
    }
}

// Text cells are left alone: they are already meant for people, and a
// listing must not fail on them.
void convert(Cell& cell, Unit unit) {
    double value = 0;
    const bool numeric = numeric_value(cell, value);
    switch (unit) {
        case Unit::Bytes:
            // A null size stays null (empty) rather than failing the listing.
            if (numeric) {
                cell = bytes_string(value);
            }
            break;
        case Unit::Percent:
            if (numeric) {
                cell = percent_text(value);
            } else if (is_null(cell)) {
                cell = "None";
            }
            break;
    }
}

}  // namespace

std::string percent_text(double fraction) {
    // The largest doubles have 309 integer digits, so with sign, fraction, percent sign and NUL
    // the text still fits.
    char buf[400];
    std::snprintf(buf, sizeof(buf), "%.1f%%", fraction * 100);
    return buf;
}

HumanReadableFn make_human_readable(const TableConfig& config) {
    // Only an absent map takes this way out; an empty one still yields a callable function.
    if (!config.col_units) {
        return config.human_readable_fn;
    }
    std::vector<std::pair<std::string, Unit>> units;
    for (const auto& [column, unit] : *config.col_units) {
        if (unit == "bytes") {
            units.emplace_back(column, Unit::Bytes);
        } else if (unit == "%") {
            units.emplace_back(column, Unit::Percent);
        } else {
            throw std::invalid_argument("unknown unit \"" + unit + "\" of column " + column);
        }
    }
    // The units and the function are held by value, so the result does not depend on `config`
    // staying alive. A column the row lacks is skipped, not added.
    return [units = std::move(units), then = config.human_readable_fn](Row& row) {
        for (const auto& [column, unit] : units) {
            if (Cell* cell = row.find(column)) {
                convert(*cell, unit);
            }
        }
        if (then) {
            then(row);
        }
    };
}

}  // namespace vantel::table
