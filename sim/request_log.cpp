#include "sim/request_log.h"

#include <google/protobuf/text_format.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sim {

std::string request_text(const google::protobuf::Message& message) {
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    std::string out;
    printer.PrintToString(message, &out);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string log_line(const LogEntry& entry) {
    nlohmann::ordered_json line;
    line["transport"] = entry.transport;
    line["host"] = entry.host;
    line["method"] = entry.method;
    if (entry.path) line["path"] = *entry.path;
    if (entry.params) {
        auto pairs = nlohmann::ordered_json::array();
        for (const auto& [name, value] : *entry.params) pairs.push_back({name, value});
        line["params"] = pairs;
    }
    line["token"] = entry.token;
    if (entry.request) line["request"] = *entry.request;
    // Bodies may hold any bytes; never fail a request over its log line.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

RequestLog::~RequestLog() {
    if (file_) std::fclose(file_);
}

void RequestLog::open(const std::string& path) {
    // Truncate, then append: tests may empty the file while we run, and
    // appending keeps later lines at its new end.
    FILE* fresh = std::fopen(path.c_str(), "w");
    if (fresh) std::fclose(fresh);
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) throw std::runtime_error("cannot open request log " + path);
}

void RequestLog::write(const LogEntry& entry) {
    if (!file_) return;
    std::string line = log_line(entry) + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
}

}  // namespace sim
