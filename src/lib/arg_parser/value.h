#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vantel {

class ReplacingFile;

// A file opened while the command line is parsed. The handle closes the
// file when the last copy goes away (standard streams are never closed).
// An output file that replaces the path's old content is written beside it
// (`replacing`) and takes the path's place only at finish(); without that
// the old content stays.
struct FileArg {
    std::string path;
    std::shared_ptr<std::FILE> handle;
    std::shared_ptr<ReplacingFile> replacing = nullptr;

    std::FILE* get() const { return handle.get(); }
    // Puts a replacing file in place (throws std::runtime_error when it
    // cannot); nothing for other files.
    void finish() const;
};

// One parsed (or default) value: flag, whole number, text or open file.
struct Value {
    std::variant<bool, std::int64_t, std::string, FileArg> data;

    Value(bool b) : data(b) {}
    Value(int i) : data(static_cast<std::int64_t>(i)) {}
    Value(long i) : data(static_cast<std::int64_t>(i)) {}
    Value(long long i) : data(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : data(static_cast<std::int64_t>(i)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(FileArg f) : data(std::move(f)) {}

    bool is_bool() const { return std::holds_alternative<bool>(data); }
    bool is_int() const { return std::holds_alternative<std::int64_t>(data); }
    bool is_string() const { return std::holds_alternative<std::string>(data); }
    bool is_file() const { return std::holds_alternative<FileArg>(data); }

    // Text form used in messages: flags as "True"/"False", numbers in
    // decimal, texts as they are, files by path.
    std::string to_text() const;

    // Values are equal when of the same kind with the same contents
    // (files compare by path).
    bool operator==(const Value& other) const;
};

using ValueList = std::vector<Value>;

}  // namespace vantel
