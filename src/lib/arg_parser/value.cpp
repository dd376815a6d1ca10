/*
 * Commits replacing files, turns values into message text and compares them; equality rests on
 * that text once both sides are known to be of one kind.
 */
#include "lib/arg_parser/value.h"

#include "lib/common/replacing_file.h"

namespace vantel {

void FileArg::finish() const {
    if (replacing) {
        replacing->commit();
    }
}

std::string Value::to_text() const {
    if (const auto* b = std::get_if<bool>(&data)) {
        return *b ? "True" : "False";
    }
    if (const auto* i = std::get_if<std::int64_t>(&data)) {
        return std::to_string(*i);
    }
    if (const auto* s = std::get_if<std::string>(&data)) {
        return *s;
    }
    return std::get<FileArg>(data).path;
}

bool Value::operator==(const Value& other) const {
    // Without this check the number 5 and the text "5" would be equal.
    if (data.index() != other.data.index()) {
        return false;
    }
    if (is_file()) {
        return std::get<FileArg>(data).path == std::get<FileArg>(other.data).path;
    }
    return to_text() == other.to_text();
}

}  // namespace vantel
