#pragma once

// Host choice with retries, shared by every request to the cluster.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>

namespace vantel {

struct RetryPolicy {
    const char* operation = "";  // named in WARNING lines: "fetch", "invoke_grpc"
    int retries = 5;
    bool http = false;  // suggest another protocol after the last failure
};

// Whether a request may be sent again after a failed attempt: data of the
// request itself, never of the command that sends it.
struct RequestRepeat {
    // A read, or a change that the server rolls back: any failed attempt is
    // tried again. Otherwise only an attempt that certainly never reached
    // the server is.
    bool safe = false;
    // For a request that is not safe: what the operator learns when its
    // answer was lost, for example how to see whether it was applied.
    std::string if_answer_lost = "the request may have been applied";
};

inline RequestRepeat repeatable() {
    return {.safe = true, .if_answer_lost = {}};
}

// A change: `check` tells how to see whether it was applied, such as
// "`vantel pdisk list`".
inline RequestRepeat sent_once(const std::string& check) {
    return {.safe = false, .if_answer_lost = "the request may have been applied; check with " + check};
}

// Calls attempt(host) until it returns, at most policy.retries times. Hosts
// come in random order from the explicit host or else from the endpoint
// hosts, avoiding hosts marked bad while others remain. A HttpTransportError
// marks its host bad for the rest of the run. After the last failure throws
// ConnectionError "Can't connect to specified addresses". A request that is
// not safe to repeat is tried again only after a failure that sent nothing
// (a TransportFailure with Delivery::not_sent); after any other failure
// throws AnswerLostError at once.
void retry_on_hosts(const RetryPolicy& policy, const RequestRepeat& repeat,
                    const std::optional<std::string>& explicit_host,
                    const std::function<void(const std::string& host)>& attempt);

// retry_on_hosts for a call that returns the result of the attempt.
template <class F>
auto query_random_host_with_retry(const RetryPolicy& policy, const RequestRepeat& repeat,
                                  const std::optional<std::string>& explicit_host, F&& call) {
    using Result = decltype(call(std::string{}));
    if constexpr (std::is_void_v<Result>) {
        retry_on_hosts(policy, repeat, explicit_host, call);
    } else {
        std::optional<Result> result;
        retry_on_hosts(policy, repeat, explicit_host, [&](const std::string& host) { result.emplace(call(host)); });
        return std::move(*result);
    }
}

// Hosts that failed at transport level during this run.
std::set<std::string> bad_hosts();
// Test isolation only: the tool itself never forgets a bad host.
void clear_bad_hosts_for_tests();

}  // namespace vantel
