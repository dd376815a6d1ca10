#pragma once

// What the change-command tests read back from a simulator: the controller
// requests a run sent, the monitoring pages it asked, and the cluster state.

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "proto/blobstorage_config.pb.h"
#include "tests/harness/sim_fixture.h"

namespace vantel::testing {

using NSorvanBlobStorage::TConfigRequest;

inline TConfigRequest parse_request_text(const std::string& text) {
    TConfigRequest request;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &request)) << text;
    return request;
}

// The snapshot read that every command starts with.
inline bool is_snapshot_read(const TConfigRequest& request) {
    return request.rollback() && request.command_size() == 2 && request.command(0).has_querybaseconfig() &&
           request.command(1).has_readstoragepool();
}

// Controller requests other than snapshot reads, oldest first.
inline std::vector<TConfigRequest> change_requests(const SimProcess& sim) {
    std::vector<TConfigRequest> out;
    for (const auto& entry : sim.request_log()) {
        if (!entry.contains("request")) {
            continue;
        }
        TConfigRequest request = parse_request_text(entry["request"].get<std::string>());
        if (!is_snapshot_read(request)) {
            out.push_back(std::move(request));
        }
    }
    return out;
}

inline int snapshot_reads(const SimProcess& sim) {
    int count = 0;
    for (const auto& entry : sim.request_log()) {
        if (entry.contains("request") && is_snapshot_read(parse_request_text(entry["request"].get<std::string>()))) {
            ++count;
        }
    }
    return count;
}

// Monitoring page requests to `path`, oldest first.
inline std::vector<nlohmann::json> page_requests(const SimProcess& sim, const std::string& path) {
    std::vector<nlohmann::json> out;
    for (const auto& entry : sim.request_log()) {
        if (entry.value("path", "") == path) {
            out.push_back(entry);
        }
    }
    return out;
}

// The value of a parameter of a logged page request, empty when absent.
inline std::string request_param(const nlohmann::json& entry, const std::string& name) {
    for (const auto& pair : entry.value("params", nlohmann::json::array())) {
        if (pair.at(0) == name) {
            return pair.at(1).get<std::string>();
        }
    }
    return "";
}

// The request in one-line text form, for readable failure messages.
inline std::string short_text(const TConfigRequest& request) { return request.ShortDebugString(); }

// Each line of standard output parsed as one JSON value.
inline std::vector<nlohmann::json> json_lines(const std::string& text) {
    std::vector<nlohmann::json> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty()) {
            out.push_back(nlohmann::json::parse(line));
        }
    }
    return out;
}

// Scenario numbers: 64-bit ones come as JSON text, others as numbers.
inline std::uint64_t number(const nlohmann::json& value) {
    return value.is_string() ? std::stoull(value.get<std::string>()) : value.get<std::uint64_t>();
}

inline std::uint64_t number_or(const nlohmann::json& object, const char* key, std::uint64_t fallback = 0) {
    return object.contains(key) ? number(object[key]) : fallback;
}

// "[8000000a:_:0:1:0]" of a scenario VSlot.
inline std::string any_generation_id(const nlohmann::json& vslot) {
    char text[64];
    std::snprintf(text, sizeof(text), "[%08x:_:%u:%u:%u]", unsigned(number_or(vslot, "GroupId")),
                  unsigned(number_or(vslot, "FailRealmIdx")), unsigned(number_or(vslot, "FailDomainIdx")),
                  unsigned(number_or(vslot, "VDiskIdx")));
    return text;
}

inline std::string full_id(const nlohmann::json& vslot) {
    char text[64];
    std::snprintf(text, sizeof(text), "[%08x:%u:%u:%u:%u]", unsigned(number_or(vslot, "GroupId")),
                  unsigned(number_or(vslot, "GroupGeneration")), unsigned(number_or(vslot, "FailRealmIdx")),
                  unsigned(number_or(vslot, "FailDomainIdx")), unsigned(number_or(vslot, "VDiskIdx")));
    return text;
}

// One simulator per suite, reset to the generated cluster before every test.
class ChangeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start(); }
    // Suites that need another simulator hide SetUpTestSuite and call this.
    static void start(SimOptions options = {}) {
        sim = std::make_unique<SimProcess>(std::move(options));
        initial = sim->scenario();
    }
    static void TearDownTestSuite() {
        sim.reset();
        initial = nullptr;
    }
    void SetUp() override {
        sim->load_scenario(initial.dump());
        sim->clear_request_log();
    }

    // vantel with the simulator's monitoring port for node hosts too.
    static ProcessResult run(const std::vector<std::string>& args) {
        std::vector<std::string> full = {"--mon-port", std::to_string(sim->mon_port())};
        full.insert(full.end(), args.begin(), args.end());
        return sim->vantel(full);
    }

    // Changes the cluster state before the command runs.
    template <class Edit>
    static void edit_scenario(Edit&& edit) {
        nlohmann::json state = sim->scenario();
        edit(state);
        sim->load_scenario(state.dump());
        sim->clear_request_log();
    }

    static nlohmann::json state() { return sim->scenario(); }

    // Rows of a listing command in JSON form, to see a change as an operator would.
    static nlohmann::json listing(const std::vector<std::string>& command) {
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--format", "json"});
        const ProcessResult result = run(args);
        EXPECT_EQ(result.exit_status, 0) << result.stderr_text;
        return nlohmann::json::parse(result.stdout_text);
    }
    // The first row whose column holds the value; null when none does.
    static nlohmann::json listed_row(const nlohmann::json& rows, const std::string& column,
                                     const nlohmann::json& value) {
        for (const auto& row : rows) {
            if (row.value(column, nlohmann::json()) == value) {
                return row;
            }
        }
        return nullptr;
    }

    static inline std::unique_ptr<SimProcess> sim;
    static inline nlohmann::json initial;
};

// Records of the scenario's base config.
inline nlohmann::json find_pdisk(const nlohmann::json& state, std::uint64_t node, std::uint64_t pdisk) {
    for (const auto& record : state["base_config"]["PDisk"]) {
        if (number_or(record, "NodeId") == node && number_or(record, "PDiskId") == pdisk) {
            return record;
        }
    }
    return nullptr;
}

inline std::vector<nlohmann::json> vslots_of_group(const nlohmann::json& state, std::uint64_t group_id) {
    std::vector<nlohmann::json> out;
    for (const auto& record : state["base_config"]["VSlot"]) {
        if (number_or(record, "GroupId") == group_id) {
            out.push_back(record);
        }
    }
    return out;
}

inline nlohmann::json find_group(const nlohmann::json& state, std::uint64_t group_id) {
    for (const auto& record : state["base_config"]["Group"]) {
        if (number_or(record, "GroupId") == group_id) {
            return record;
        }
    }
    return nullptr;
}

}  // namespace vantel::testing
