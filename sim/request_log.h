// Log of every request the simulator receives, one JSON object per line,
// written and flushed as the request arrives, so tests can check what a
// client sent (and that a refused operation sent nothing).
//
// Keys: "transport" ("grpc" or "http"), "host" (address the request was sent
// to), "method" ("BlobStorageConfig" or the HTTP method), "path" (HTTP, no
// leading slash), "params" (HTTP: list of [name, value] pairs in the order
// received), "token" ("ok", "missing" or "wrong"), and for controller
// requests "request" (the TConfigRequest in protobuf text form).
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include <google/protobuf/message.h>

#include "sim/node_pages.h"

namespace sim {

struct LogEntry {
    std::string transport;
    std::string host;
    std::string method;
    std::optional<std::string> path;
    std::optional<Params> params;
    std::string token;
    std::optional<std::string> request;
};

std::string log_line(const LogEntry& entry);

// A controller request as the log shows it: one-line protobuf text form.
std::string request_text(const google::protobuf::Message& message);

class RequestLog {
public:
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    ~RequestLog();

    // Truncates and opens the file; throws std::runtime_error on failure.
    void open(const std::string& path);
    bool enabled() const { return file_ != nullptr; }
    void write(const LogEntry& entry);

private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
};

}  // namespace sim
