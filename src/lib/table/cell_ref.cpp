/*
 * Converts between owning cells and borrowed views, and stores the texts of RowTexts. A view made
 * by view_of points into the cell's own string, so the cell must outlive it unchanged, while
 * to_cell copies the text into a new string.
 */
#include "lib/table/cell_ref.h"

#include <cstring>

namespace vantel::table {

CellRef view_of(const Cell& cell) {
    // The case numbers are positions in CellVariant and must follow any reordering there.
    switch (cell.index()) {
        case 1:
            return std::get<bool>(cell);
        case 2:
            return std::get<std::int64_t>(cell);
        case 3:
            return std::get<std::uint64_t>(cell);
        case 4:
            return std::get<double>(cell);
        case 5:
            return std::string_view(std::get<std::string>(cell));
        default:
            return {};
    }
}

Cell to_cell(const CellRef& ref) {
    switch (ref.kind) {
        case CellRef::Kind::Null:
            break;
        case CellRef::Kind::Bool:
            return ref.as_bool();
        case CellRef::Kind::Int:
            return ref.as_int();
        case CellRef::Kind::Uint:
            return ref.as_uint();
        case CellRef::Kind::Double:
            return ref.as_double();
        case CellRef::Kind::Text:
            return ref.text;
    }
    return {};
}

std::string_view RowTexts::keep(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Alignment 1 packs the texts without padding; the copy has no terminator, so only its length
    // marks the end.
    char* copy = static_cast<char*>(arena_.allocate(text.size(), 1));
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

}  // namespace vantel::table
