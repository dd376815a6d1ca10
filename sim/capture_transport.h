// How "vantel-sim capture" reaches a live cluster: the storage controller
// (gRPC, or HTTP with --http) and the nodes' monitoring pages. Behind an
// interface so that tests drive the capture against an in-process cluster.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "proto/blobstorage_config.pb.h"
#include "sim/capture_options.h"
#include "sim/node_pages.h"

namespace sim {

// No host answered, or the controller refused the request.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A page that the server answered with an error status on every attempt.
class PageRefused : public CaptureError {
public:
    PageRefused(const std::string& what, int status) : CaptureError(what), status(status) {}
    int status;
};

class CaptureTransport {
public:
    virtual ~CaptureTransport() = default;
    // One controller request; throws CaptureError.
    virtual NSorvanBlobStorage::TConfigResponse controller(const NSorvanBlobStorage::TConfigRequest& request) = 0;
    // GET of a monitoring page. Without `host` any endpoint answers; with it,
    // that host on `port`. Throws CaptureError (PageRefused for an HTTP
    // error status). Safe to call from several threads.
    virtual std::string get(const std::optional<std::string>& host, int port, const std::string& path,
                            const Params& params) = 0;
};

// application/x-www-form-urlencoded, as the tool encodes query parameters.
std::string encode_query(const Params& params);

// The real thing: gRPC and HTTP(S) with up to five attempts, each on a
// random endpoint that has not failed at transport level yet.
std::unique_ptr<CaptureTransport> make_live_transport(const CaptureOptions& options,
                                                      const std::optional<AccessToken>& token);

}  // namespace sim
