#pragma once

// Small pieces shared by the inventory listings: enum names, usage
// fractions, counter columns and the zero fill of visible columns.

#include <cstdint>
#include <string>
#include <string_view>

#include <google/protobuf/generated_enum_reflection.h>

#include "lib/table/cell_ref.h"
#include "lib/table/row.h"
#include "lib/table/table_config.h"

namespace vantel::listing {

// Name of an enum value; a value the schema does not name (a newer
// controller) prints as its number.
std::string enum_value_name(const google::protobuf::EnumDescriptor* descriptor, int value);

template <class E>
std::string enum_name(E value) {
    return enum_value_name(google::protobuf::GetEnumDescriptor<E>(), static_cast<int>(value));
}

// The same name, borrowed from the schema's own text; a value the schema
// does not name is kept in `texts`.
std::string_view enum_value_text(const google::protobuf::EnumDescriptor* descriptor, int value,
                                 table::RowTexts& texts);

template <class E>
std::string_view enum_text(E value, table::RowTexts& texts) {
    return enum_value_text(google::protobuf::GetEnumDescriptor<E>(), static_cast<int>(value), texts);
}

// "[BoxId:PoolId]" of a pool or of a group's pool.
std::string box_pool_text(std::uint64_t box_id, std::uint64_t pool_id);

// used / total, or 0.0 when total is 0.
double usage_fraction(double used, double total);

// Appends a cell without looking for an existing one: rows are built once,
// column by column, in their declared order.
inline void put(table::Row& row, table::ColumnName column, table::Cell cell) {
    row.entries.emplace_back(column, std::move(cell));
}

// Every column of `visible` that the row lacks becomes 0.
void fill_missing_with_zero(table::Row& row, const table::NameSet& visible);

// Sets the "Usage" cell from the row's UsedSize and TotalSize cells (0.0
// when either is missing or TotalSize is 0).
void set_usage_from_sizes(table::Row& row);

// Numeric value of a number cell; 0 for anything else.
double cell_number(const table::Cell& cell);

}  // namespace vantel::listing
