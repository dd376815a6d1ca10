/*
 * Runs an attempt on one host after another until it returns or the policy's attempts are used up.
 * Hosts come from a shuffled list that leaves out those in the process-wide bad set and is rebuilt
 * when it runs empty. What the attempt throws decides whether the host joins that set, and its
 * Delivery value, together with the request's repeat rule, decides between another attempt and
 * giving up at once.
 */
#include "lib/transport/retry.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <random>
#include <vector>

#include "lib/commands/errors.h"
#include "lib/common/connection_params.h"
#include "lib/transport/transport.h"

namespace vantel {

namespace {

std::mutex bad_hosts_mutex;
std::set<std::string> bad_host_set;

// One engine per thread, so concurrent requests shuffle without a lock.
std::mt19937_64& random_engine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::vector<std::string> pending_hosts(const std::set<std::string>& allowed) {
    std::vector<std::string> pending;
    {
        // The lock covers only the reading of the shared set; the shuffle works on a local list.
        const std::lock_guard lock(bad_hosts_mutex);
        std::copy_if(allowed.begin(), allowed.end(), std::back_inserter(pending),
                     [](const std::string& host) { return !bad_host_set.contains(host); });
    }
    if (pending.empty()) {
        // Every allowed host failed before: try them all again.
        pending.assign(allowed.begin(), allowed.end());
    }
    std::shuffle(pending.begin(), pending.end(), random_engine());
    return pending;
}

}  // namespace

void retry_on_hosts(const RetryPolicy& policy, const RequestRepeat& repeat,
                    const std::optional<std::string>& explicit_host,
                    const std::function<void(const std::string& host)>& attempt) {
    const ConnectionParams& params = connection_params();
    const std::set<std::string> allowed = explicit_host ? std::set<std::string>{*explicit_host} : params.hosts;
    if (allowed.empty()) {
        throw ConnectionError("Can't connect to specified addresses");
    }

    std::vector<std::string> pending;
    // With two hosts and five retries, both are tried once before either comes up again; an
    // explicit host gets all five attempts. There is no pause between attempts.
    for (int attempts = 0;;) {
        if (pending.empty()) {
            pending = pending_hosts(allowed);
        }
        const std::string host = std::move(pending.back());
        pending.pop_back();
        std::string error_text;
        std::string cause;
        // Only a failure that says so sent nothing; a broken answer, say,
        // came from a server that had the request.
        Delivery delivery = Delivery::maybe_sent;
        // HttpTransportError derives from TransportFailure, so its handler has to come first or no
        // host would ever be marked bad.
        try {
            attempt(host);
            return;
        } catch (const HttpTransportError& error) {
            const std::lock_guard lock(bad_hosts_mutex);
            bad_host_set.insert(host);
            error_text = error.what();
            delivery = error.delivery;
        } catch (const TransportFailure& error) {
            error_text = error.what();
            cause = error.cause;
            delivery = error.delivery;
        } catch (const std::exception& error) {
            // The delivery stays maybe_sent here, so an unsafe request ends with this failure.
            error_text = error.what();
        }
        ++attempts;
        // A request that may have reached the server is not sent again
        // unless repeating it is safe.
        const bool answer_lost = !repeat.safe && delivery != Delivery::not_sent;
        if (!params.quiet) {
            std::string lines = "WARNING: failed to fetch data from host " + host + " in " + policy.operation +
                                ": " + error_text + "\n";
            // Held back until the last attempt, and left out when the answer was lost, since the
            // advice is about hosts that cannot be reached.
            if (policy.http && attempts >= policy.retries && !answer_lost) {
                lines +=
                    "HINT: consider trying different protocol for endpoints when experiencing massive fetch "
                    "failures from different hosts\n";
            }
            std::cerr << lines << std::flush;
        }
        if (answer_lost) {
            // The cause is preferred because the error text may be only a summary, as it is for
            // gRPC calls.
            throw AnswerLostError("No answer from host " + host + ": " + (cause.empty() ? error_text : cause) + "; " +
                                  repeat.if_answer_lost);
        }
        // Checked after the attempt, so even a policy with zero retries makes one.
        if (attempts >= policy.retries) {
            throw ConnectionError("Can't connect to specified addresses");
        }
    }
}

std::set<std::string> bad_hosts() {
    const std::lock_guard lock(bad_hosts_mutex);
    return bad_host_set;
}

void clear_bad_hosts_for_tests() {
    const std::lock_guard lock(bad_hosts_mutex);
    bad_host_set.clear();
}

}  // namespace vantel
