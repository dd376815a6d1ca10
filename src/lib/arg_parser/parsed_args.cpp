/*
 * Stores the outcome of a parse by dest and hands it out by type. The plain getters go through
 * get_value(), which rejects unknown, absent and list attributes, and then check the kind of the
 * single value. The optional getters ask has() first and then use the plain ones, while the list
 * getters build on find_list(). The references and pointers returned lead into the stored map, so
 * they must not outlive the object.
 */
#include "lib/arg_parser/parsed_args.h"

#include <stdexcept>

namespace vantel {

namespace {

// Being noreturn, it lets get_value() and find_list() end in a call to it without a return
// statement.
[[noreturn]] void fail(const std::string& dest, const char* what) {
    throw std::logic_error("argument " + dest + ": " + what);
}

}  // namespace

void ParsedArgs::set(const std::string& dest, Attribute value) {
    // A second set() for the same dest replaces the earlier attribute.
    attributes_[dest] = std::move(value);
}

bool ParsedArgs::contains(const std::string& dest) const {
    return attributes_.count(dest) != 0;
}

// Unknown and absent both give false; contains() tells them apart.
bool ParsedArgs::has(const std::string& dest) const {
    const Attribute* a = find(dest);
    return a && !std::holds_alternative<std::monostate>(*a);
}

const Attribute* ParsedArgs::find(const std::string& dest) const {
    auto it = attributes_.find(dest);
    return it == attributes_.end() ? nullptr : &it->second;
}

const Value& ParsedArgs::get_value(const std::string& dest) const {
    const Attribute* a = find(dest);
    if (!a) {
        fail(dest, "no such attribute");
    }
    if (const auto* v = std::get_if<Value>(a)) {
        return *v;
    }
    // Absent is reported apart from a list, so the message shows whether has() should have been
    // asked first.
    if (std::holds_alternative<std::monostate>(*a)) {
        fail(dest, "value is absent");
    }
    fail(dest, "holds a list, not a single value");
}

bool ParsedArgs::get_bool(const std::string& dest) const {
    const Value& v = get_value(dest);
    if (!v.is_bool()) {
        fail(dest, "is not a flag");
    }
    return std::get<bool>(v.data);
}

std::int64_t ParsedArgs::get_int(const std::string& dest) const {
    const Value& v = get_value(dest);
    if (!v.is_int()) {
        fail(dest, "is not a whole number");
    }
    return std::get<std::int64_t>(v.data);
}

const std::string& ParsedArgs::get_string(const std::string& dest) const {
    const Value& v = get_value(dest);
    if (!v.is_string()) {
        fail(dest, "is not a text");
    }
    return std::get<std::string>(v.data);
}

const FileArg& ParsedArgs::get_file(const std::string& dest) const {
    const Value& v = get_value(dest);
    if (!v.is_file()) {
        fail(dest, "is not a file");
    }
    return std::get<FileArg>(v.data);
}

std::optional<bool> ParsedArgs::get_optional_bool(const std::string& dest) const {
    // Only a missing value becomes nullopt. A dest that holds a list or another kind passes has()
    // and still throws in the plain getter.
    if (!has(dest)) {
        return std::nullopt;
    }
    return get_bool(dest);
}

std::optional<std::int64_t> ParsedArgs::get_optional_int(const std::string& dest) const {
    if (!has(dest)) {
        return std::nullopt;
    }
    return get_int(dest);
}

std::optional<std::string> ParsedArgs::get_optional_string(const std::string& dest) const {
    if (!has(dest)) {
        return std::nullopt;
    }
    return get_string(dest);
}

// A null result means unknown or absent; a single value throws instead of being treated as a list
// of one.
const ValueList* ParsedArgs::find_list(const std::string& dest) const {
    const Attribute* a = find(dest);
    if (!a || std::holds_alternative<std::monostate>(*a)) {
        return nullptr;
    }
    if (const auto* list = std::get_if<ValueList>(a)) {
        return list;
    }
    fail(dest, "holds a single value, not a list");
}

std::vector<std::string> ParsedArgs::get_string_list(const std::string& dest) const {
    std::vector<std::string> result;
    if (const ValueList* list = find_list(dest)) {
        for (const Value& v : *list) {
            // Each element is checked, so one value of another kind makes the whole call throw and
            // no partial list is returned.
            if (!v.is_string()) {
                fail(dest, "is not a list of texts");
            }
            result.push_back(std::get<std::string>(v.data));
        }
    }
    return result;
}

std::vector<std::int64_t> ParsedArgs::get_int_list(const std::string& dest) const {
    std::vector<std::int64_t> result;
    if (const ValueList* list = find_list(dest)) {
        for (const Value& v : *list) {
            if (!v.is_int()) {
                fail(dest, "is not a list of whole numbers");
            }
            result.push_back(std::get<std::int64_t>(v.data));
        }
    }
    return result;
}

}  // namespace vantel
