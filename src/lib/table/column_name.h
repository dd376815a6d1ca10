#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace vantel::table {

// A column name kept once for the whole process: a cell carries only a
// pointer to it, and two names compare equal exactly when the pointers do.
// Tables of a million rows otherwise hold a million copies of each name.
class ColumnName {
public:
    ColumnName();
    ColumnName(std::string_view name);
    ColumnName(const std::string& name) : ColumnName(std::string_view(name)) {}
    ColumnName(const char* name) : ColumnName(std::string_view(name)) {}

    const std::string& str() const { return *name_; }
    std::string_view view() const { return *name_; }
    operator const std::string&() const { return *name_; }
    operator std::string_view() const { return *name_; }
    const std::string* address() const { return name_; }

    std::size_t size() const { return name_->size(); }
    bool empty() const { return name_->empty(); }
    const char* c_str() const { return name_->c_str(); }

    friend bool operator==(ColumnName a, ColumnName b) { return a.name_ == b.name_; }
    friend bool operator==(ColumnName a, std::string_view b) { return *a.name_ == b; }
    friend bool operator==(ColumnName a, const std::string& b) { return *a.name_ == b; }
    friend bool operator==(ColumnName a, const char* b) { return *a.name_ == b; }
    friend std::strong_ordering operator<=>(ColumnName a, ColumnName b) { return *a.name_ <=> *b.name_; }

    friend std::ostream& operator<<(std::ostream& out, ColumnName name) { return out << *name.name_; }

private:
    const std::string* name_;
};

inline std::string operator+(const std::string& a, ColumnName b) { return a + b.str(); }
inline std::string operator+(ColumnName a, const std::string& b) { return a.str() + b; }
inline std::string operator+(const char* a, ColumnName b) { return a + b.str(); }
inline std::string operator+(ColumnName a, const char* b) { return a.str() + b; }

}  // namespace vantel::table

template <>
struct std::hash<vantel::table::ColumnName> {
    std::size_t operator()(vantel::table::ColumnName name) const noexcept {
        return std::hash<const void*>{}(name.address());
    }
};
