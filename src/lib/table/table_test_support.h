/*
 * Lets GoogleTest print cells and rows readably when an assertion fails, and gives table tests the
 * renderer's whole output as one string to compare.
 */
#pragma once

// Helpers shared by the table unit tests.

#include <ostream>
#include <sstream>
#include <string>

#include "lib/table/cell.h"
#include "lib/table/row.h"
#include "lib/table/table_config.h"
#include "lib/table/table_render.h"

namespace vantel::table {

// Readable cells in assertion messages.
inline void PrintTo(const Cell& cell, std::ostream* os) {
    // Looked up by cell.index(), so the names must follow the order of Cell's alternatives; a new
    // alternative needs an entry here too.
    static const char* const kinds[] = {"null", "bool", "int", "uint", "double", "text"};
    *os << kinds[cell.index()] << "(" << cell_text(cell) << ")";
}

inline void PrintTo(const Row& row, std::ostream* os) {
    *os << "{";
    for (const auto& [name, cell] : row) {
        *os << name << ": ";
        PrintTo(cell, os);
        *os << "; ";
    }
    *os << "}";
}

inline std::string render(Rows rows, const TableConfig& config, const TableOptions& options) {
    std::ostringstream out;
    render_table(rows, config, options, out);
    return out.str();
}

}  // namespace vantel::table
