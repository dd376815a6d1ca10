/*
 * Builds and completes the cells of listing rows: texts for enum values and pools, zeros for
 * absent columns, and the usage fraction. The usage step reads cells already in the row, so the
 * two sizes have to be there first.
 */
#include "lib/listing/listing_cells.h"

#include <cstdio>

#include <google/protobuf/descriptor.h>

namespace vantel::listing {

std::string enum_value_name(const google::protobuf::EnumDescriptor* descriptor, int value) {
    if (const auto* named = descriptor->FindValueByNumber(value)) {
        return std::string(named->name());
    }
    return std::to_string(value);
}

std::string_view enum_value_text(const google::protobuf::EnumDescriptor* descriptor, int value,
                                 table::RowTexts& texts) {
    if (const auto* named = descriptor->FindValueByNumber(value)) {
        return named->name();
    }
    return texts.make([&](std::string& out) { out += std::to_string(value); });
}

std::string box_pool_text(std::uint64_t box_id, std::uint64_t pool_id) {
    // Two 20-digit numbers, three punctuation marks and the terminator need 44 bytes.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "[%llu:%llu]", static_cast<unsigned long long>(box_id),
                  static_cast<unsigned long long>(pool_id));
    return buffer;
}

double usage_fraction(double used, double total) {
    return total != 0 ? used / total : 0.0;
}

void fill_missing_with_zero(table::Row& row, const table::NameSet& visible) {
    for (const auto& column : visible) {
        // A cell that is present but null counts as present and stays null.
        if (!row.contains(column)) {
            put(row, column, 0);
        }
    }
}

double cell_number(const table::Cell& cell) {
    // The case numbers are positions in the Cell variant, so reordering its alternatives would
    // make std::get throw.
    switch (cell.index()) {
        case 1: return std::get<bool>(cell) ? 1 : 0;
        case 2: return static_cast<double>(std::get<std::int64_t>(cell));
        case 3: return static_cast<double>(std::get<std::uint64_t>(cell));
        case 4: return std::get<double>(cell);
        default: return 0;
    }
}

void set_usage_from_sizes(table::Row& row) {
    const table::Cell* used = row.find("UsedSize");
    const table::Cell* total = row.find("TotalSize");
    const double usage = used && total ? usage_fraction(cell_number(*used), cell_number(*total)) : 0.0;
    // Assigning by name replaces a zero-filled Usage cell, where put would append a second one.
    row["Usage"] = usage;
}

}  // namespace vantel::listing
