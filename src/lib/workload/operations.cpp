#include "lib/workload/operations.h"

#include <google/protobuf/text_format.h>

#include <iostream>
#include <vector>

#include "lib/commands/errors.h"
#include "lib/common/bsc_channel.h"
#include "lib/common/host_access_options.h"
#include "lib/transport/fetch.h"
#include "lib/common/status_output.h"
#include "lib/table/control_escape.h"

namespace vantel {

namespace {

using TVSlot = NSorvanBlobStorage::TBaseConfig::TVSlot;

void check_fail_model_allows(RoundContext& round, const TVSlot& vslot) {
    const auto& id = vslot.vslotid();
    const SlotTarget target{id.nodeid(), id.pdiskid(), id.vslotid()};
    if (!round.gate.can_act_on_vslot(target, [&](const std::string& text) { print_if_verbose(round.args, text); })) {
        throw GeneralError("Failure model does not allow to act on VSlot " + vslot_id_text(get_vslot_id(id)));
    }
}

// Sends the request; a failure to send is reported under `what`.
NSorvanBlobStorage::TConfigResponse send(const NSorvanBlobStorage::TConfigRequest& request, const char* what) {
    try {
        return invoke_bsc_request(request);
    } catch (const std::exception& e) {
        throw GeneralError(std::string("Failed to perform ") + what + " request: " + e.what());
    }
}

// A tablet id as a node wrote it: a JSON number or its decimal text. A
// negative or fractional number, or text with anything else in it, fails
// the action rather than naming another tablet.
std::uint64_t tablet_id_of(const nlohmann::json& tablet) {
    const auto& id = tablet.at("TabletId");
    if (const auto number = json_id(id, UINT64_MAX)) {
        return *number;
    }
    throw GeneralError("TabletId " + id.dump() + " is not a tablet id");
}

bool is_active_leader(const nlohmann::json& tablet) {
    return tablet.value("State", nlohmann::json()) == "Active" && tablet.value("Leader", nlohmann::json()) == true;
}

// Kills a random active leader tablet, among those of `type` when given;
// false when there is none.
bool kill_random_tablet(RoundContext& round, const std::optional<std::string>& type) {
    std::vector<const nlohmann::json*> tablets;
    for (const auto& [key, tablet] : round.tablets) {
        if (is_active_leader(tablet) && (!type || tablet.value("Type", nlohmann::json()) == *type)) {
            tablets.push_back(&tablet);
        }
    }
    if (tablets.empty()) {
        return false;
    }
    const nlohmann::json& tablet = *pick(tablets, round.random);
    const std::uint64_t id = tablet_id_of(tablet);
    const nlohmann::json& tablet_type = tablet.at("Type");
    print_always("Killing tablet " + std::to_string(id) + " of type " +
                 (tablet_type.is_string() ? tablet_type.get<std::string>() : tablet_type.dump()));
    FetchOptions options;
    options.params = {{"RestartTabletID", std::to_string(id)}};
    options.cache = false;
    options.repeat = sent_once("the node's \"tablets\" page");
    if (!is_dry_run(round.args)) {
        fetch_raw("tablets", options);
    }
    return true;
}

void do_kill_tablet(RoundContext& round) {
    if (!kill_random_tablet(round, std::nullopt)) {
        throw GeneralError("No active leader tablet to kill");
    }
}

void do_kill_blob_depot(RoundContext& round) { kill_random_tablet(round, std::string("RuroRodad")); }

void do_evict(RoundContext& round, const TVSlot& vslot) {
    check_fail_model_allows(round, vslot);
    NSorvanBlobStorage::TConfigRequest request;
    request.set_rollback(is_dry_run(round.args));
    request.set_ignoredegradedgroupschecks(true);
    auto& reassign = *request.add_command()->mutable_reassigngroupdisk();
    reassign.set_groupid(vslot.groupid());
    reassign.set_groupgeneration(vslot.groupgeneration());
    reassign.set_failrealmidx(vslot.failrealmidx());
    reassign.set_faildomainidx(vslot.faildomainidx());
    reassign.set_vdiskidx(vslot.vdiskidx());
    reassign.set_suppressdonormode(std::bernoulli_distribution(0.5)(round.random));
    const auto response = send(request, "evict");
    if (is_successful_bsc_response(request, response)) {
        return;
    }
    if (response.errordescription().find("Error# failed to allocate group: no group options") != std::string::npos) {
        std::string text;
        google::protobuf::TextFormat::PrintToString(response, &text);
        print_if_verbose(round.args, text);
        return;
    }
    throw GeneralError("Unexpected error from BSC: " + response.errordescription());
}

void do_wipe(RoundContext& round, const TVSlot& vslot) {
    check_fail_model_allows(round, vslot);
    send(create_wipe_request(round.args, vslot), "wipe");
}

void do_readonly(RoundContext& round, const TVSlot& vslot, bool value) {
    if (value) {
        check_fail_model_allows(round, vslot);
    }
    send(create_readonly_request(round.args, vslot, value), "readonly");
}

// The node's key state, read from its host before its first key change.
NodeKeys& keys_of(RoundContext& round, std::uint32_t node_id, const std::string& host) {
    const auto it = round.keys.find(node_id);
    if (it == round.keys.end()) {
        throw GeneralError("No PDisk key state for node with id " + std::to_string(node_id));
    }
    read_key_state(round.shell, host, it->second);
    return it->second;
}

const std::string& host_of(RoundContext& round, std::uint32_t node_id) {
    const std::string* host = round.node_fqdn.find(node_id);
    if (host == nullptr) {
        throw GeneralError("Can't determine FQDN for node id " + std::to_string(node_id));
    }
    return *host;
}

// A dry run reads no key state from the hosts and writes none.
void do_add_pdisk_key(RoundContext& round, std::uint32_t node_id) {
    const std::string& host = host_of(round, node_id);
    if (is_dry_run(round.args)) {
        return;
    }
    add_pdisk_key(keys_of(round, node_id, host));
}

// Every step must succeed before the next one starts: a node whose key
// files or configuration could not be written is not restarted, and its
// keys are dropped only once it restarted with the configuration naming
// the newest one.
void do_restart(RoundContext& round, std::uint32_t node_id) {
    const std::string& host = host_of(round, node_id);
    if (is_dry_run(round.args)) {
        return;  // no key file, no configuration, no kill
    }
    NodeKeys* keys = nullptr;
    if (round.switches.enable_pdisk_key_changes) {
        keys = &keys_of(round, node_id, host);
        update_pdisk_key_config(round.shell, host, *keys);
    }
    round.shell.restart_process(host, round.kill_signal);
    if (keys != nullptr) {
        remove_old_pdisk_keys(*keys);
    }
}

}  // namespace

void print_always(const std::string& line) {
    std::cout << table::escape_controls(line, table::LineFeeds::Keep) << '\n';
    std::cout.flush();
}

void perform(const Candidate& candidate, RoundContext& round) {
    switch (candidate.operation) {
        case Operation::kill_tablet:
            return do_kill_tablet(round);
        case Operation::kill_blob_depot:
            return do_kill_blob_depot(round);
        case Operation::evict:
            return do_evict(round, candidate.vslot);
        case Operation::wipe:
            return do_wipe(round, candidate.vslot);
        case Operation::readonly:
            return do_readonly(round, candidate.vslot, true);
        case Operation::unreadonly:
            return do_readonly(round, candidate.vslot, false);
        case Operation::add_pdisk_key:
            return do_add_pdisk_key(round, candidate.node_id);
        case Operation::restart:
            return do_restart(round, candidate.node_id);
    }
}

}  // namespace vantel
