#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/arg_parser/value.h"

namespace vantel {

// What a dest holds after the parse: absent (std::monostate), one value, or
// a non-empty list of values.
using Attribute = std::variant<std::monostate, Value, ValueList>;

// The parse result: one attribute per dest of every parser that took part.
// Typed getters throw std::logic_error when the dest is unknown, absent
// (for the plain getters) or of another kind; that is a programming error
// of the handler and is reported as an unexpected error.
class ParsedArgs {
public:
    void set(const std::string& dest, Attribute value);

    // The dest took part in the parse (its parser ran), absent or not.
    bool contains(const std::string& dest) const;
    // The dest took part and holds a value or a list (not absent).
    bool has(const std::string& dest) const;

    bool get_bool(const std::string& dest) const;
    std::int64_t get_int(const std::string& dest) const;
    const std::string& get_string(const std::string& dest) const;
    const FileArg& get_file(const std::string& dest) const;
    const Value& get_value(const std::string& dest) const;

    // Absent (or unknown) dests give std::nullopt.
    std::optional<bool> get_optional_bool(const std::string& dest) const;
    std::optional<std::int64_t> get_optional_int(const std::string& dest) const;
    std::optional<std::string> get_optional_string(const std::string& dest) const;

    // Lists: an absent (or unknown) dest gives an empty vector; use has() to
    // tell "not given" from a given list.
    std::vector<std::string> get_string_list(const std::string& dest) const;
    std::vector<std::int64_t> get_int_list(const std::string& dest) const;
    const ValueList* find_list(const std::string& dest) const;

    const Attribute* find(const std::string& dest) const;
    const std::map<std::string, Attribute>& attributes() const { return attributes_; }

private:
    std::map<std::string, Attribute> attributes_;
};

}  // namespace vantel
