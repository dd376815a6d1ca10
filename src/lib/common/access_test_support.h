#pragma once

// In-process stand-ins for the network, shared by the cluster-access unit
// tests: a recording transport and a fixture that resets process-wide state.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/common/connection_params.h"
#include "lib/transport/request_cache.h"
#include "lib/transport/retry.h"
#include "lib/transport/transport.h"

namespace vantel::testing {

class FakeTransport : public Transport {
public:
    std::function<std::string(const HttpRequest&)> on_http;
    std::function<std::string(const GrpcRequest&)> on_grpc;

    std::string http(const HttpRequest& request) override {
        {
            const std::lock_guard lock(mutex_);
            http_requests.push_back(request);
        }
        if (!on_http) {
            throw HttpTransportError("Failed to connect: Connection refused", Delivery::not_sent);
        }
        return on_http(request);
    }

    std::unique_ptr<GrpcAnswer> grpc(const GrpcRequest& request) override {
        {
            const std::lock_guard lock(mutex_);
            grpc_requests.push_back(request);
        }
        if (!on_grpc) {
            throw GrpcCallError("failed to connect to all addresses", Delivery::not_sent);
        }
        return grpc_answer_from_bytes(on_grpc(request));
    }

    std::vector<HttpRequest> http_requests;
    std::vector<GrpcRequest> grpc_requests;

private:
    std::mutex mutex_;
};

// Host part of a URL such as "http://127.0.0.2:8765/path?x".
inline std::string url_host(const std::string& url) {
    const auto start = url.find("://") + 3;
    return url.substr(start, url.find(':', start) - start);
}

inline std::string grpc_host(const GrpcRequest& request) {
    return request.target.substr(0, request.target.rfind(':'));
}

// Saves an environment variable and puts it back afterwards.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name) : name_(name) {
        if (const char* value = std::getenv(name)) {
            saved_ = value;
        }
    }
    ~ScopedEnv() {
        if (saved_) {
            ::setenv(name_, saved_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Parse result as the host access options leave it, before overrides.
inline ParsedArgs host_access_args(const std::vector<std::string>& endpoints) {
    ParsedArgs args;
    ValueList list;
    for (const auto& endpoint : endpoints) {
        list.emplace_back(endpoint);
    }
    args.set("endpoint", list);
    args.set("grpc_port", Value(2135));
    args.set("mon_port", Value(8765));
    args.set("mon_protocol", std::monostate{});
    args.set("token_file", std::monostate{});
    args.set("cafile", std::monostate{});
    args.set("verbose", Value(false));
    args.set("quiet", Value(false));
    args.set("http", Value(false));
    args.set("http_timeout", Value(5));
    args.set("insecure", Value(false));
    return args;
}

// Resets the process-wide settings, caches and bad hosts, installs a fake
// transport, and points HOME at an empty directory with PELK_TOKEN unset so
// that no real token is ever read.
class AccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("vantel-access-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("PELK_TOKEN");
        connection_params() = ConnectionParams{};
        clear_bad_hosts_for_tests();
        flush_cache();
        transport = std::make_shared<FakeTransport>();
        set_transport(transport);
    }

    void TearDown() override {
        set_transport(nullptr);
        connection_params() = ConnectionParams{};
        clear_bad_hosts_for_tests();
        flush_cache();
        std::filesystem::remove_all(home_);
    }

    // Applies the endpoints (numeric hosts, so nothing is looked up).
    void use_endpoints(const std::vector<std::string>& endpoints) {
        connection_params() = ConnectionParams{};
        apply_args(host_access_args(endpoints));
    }

    const std::filesystem::path& home() const { return home_; }

    std::shared_ptr<FakeTransport> transport;

private:
    ScopedEnv saved_home_{"HOME"};
    ScopedEnv saved_token_{"PELK_TOKEN"};
    std::filesystem::path home_;
    static inline int counter_ = 0;
};

}  // namespace vantel::testing
