// The monitoring pages a node serves, as pure functions of the cluster
// state: which node answers, with which parameters, gives which page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sim/cluster_state.h"

namespace sim {

// Query parameters in the order received.
using Params = std::vector<std::pair<std::string, std::string>>;

std::optional<std::string> param(const Params& params, const std::string& name);
// A decimal 32-bit id or count: digits only, no sign or blank, in range.
// Anything else is nullopt, never a number wrapped onto another object.
std::optional<uint32_t> parse_decimal_u32(const std::string& text);
// The named parameter as such a number; nullopt when absent or malformed.
std::optional<uint32_t> u32_param(const Params& params, const std::string& name);

struct PageResult {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
};

// Ports a node advertises in its system report.
struct Ports {
    int grpc = 0;
    int mon = 0;
};

// viewer/json/<entity>: sysinfo, pdiskinfo, vdiskinfo, tabletinfo, bsgroupinfo.
//  - node_id=0: the answering node's report, section list at the top level
//    (404 when the address is no node's);
//  - node_id=A,B,... with merge=0: {"A": report, "B": report}, answered for
//    every listed node that exists (a "missing" node's report has no section);
//  - node_id list without merge=0, or no node_id: one report of the listed
//    (or all) nodes, section list at the top level;
//  - enums=1 gives state names, otherwise numbers.
// `answering_node` is the node whose address the request was sent to.
PageResult viewer_page(const ClusterState& state, std::optional<uint32_t> answering_node,
                       const std::string& entity, const Params& params, const Ports& ports);

// The same answer in parts of a few nodes each, so that it can be sent as
// it is built; the state's lock need only be held while a part is built.
class ViewerAnswer {
public:
    // The answer to build, or the error page the request gets instead.
    static std::variant<ViewerAnswer, PageResult> plan(const ClusterState& state,
                                                       std::optional<uint32_t> answering_node,
                                                       const std::string& entity, const Params& params,
                                                       const Ports& ports);

    // Appends the next part to `out`; false once the answer is complete.
    bool next(const ClusterState& state, std::string& out);

    // How many nodes the answer reports on.
    size_t nodes() const { return listed_.size(); }

private:
    ViewerAnswer() = default;

    std::string entity_, section_;
    Ports ports_;
    bool enums_ = false;
    bool per_node_ = false;        // {"<id>": report, ...}
    bool merged_section_ = false;  // one report: with its section, or {}
    std::vector<uint32_t> listed_;
    size_t next_node_ = 0;
    bool opened_ = false, finished_ = false, wrote_entry_ = false;
};

// "tablets": RestartTabletID=<id> restarts the tablet (its generation grows).
PageResult tablets_page(ClusterState& state, const Params& params);

// "tablets/app" GET pages of the controller tablet: page=GetDown and
// page=SetDown. The POST form (exec=1) is the controller's request channel
// and is handled by the server.
PageResult controller_app_page(ClusterState& state, const Params& params);

}  // namespace sim
