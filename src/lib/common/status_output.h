#pragma once

// Outcome and progress lines of commands. Each call prints one plain line on
// the given stream, or, with --format json, one status record on standard
// output; --verbose and --quiet decide which lines appear at all.

#include <iostream>
#include <optional>
#include <ostream>
#include <string>

#include "lib/arg_parser/parsed_args.h"
#include "proto/blobstorage_config.pb.h"

namespace vantel {

// "status, description" (or the status alone without a description) on
// `stream`; with format "json" the status record on standard output.
void print_result(const std::string& format, const std::string& status,
                  const std::optional<std::string>& description = std::nullopt, std::ostream& stream = std::cerr);

// Failures name their reason only with --verbose.
void print_status_if_verbose(const ParsedArgs& args, bool success, const std::string& error_reason);
// Failures are dropped with --quiet; successes always print.
void print_status_if_not_quiet(const ParsedArgs& args, bool success, const std::string& error_reason);
void print_status(const ParsedArgs& args, bool success, const std::string& error_reason);

// "success", or the request and response in text form as the reason.
void print_request_result(const ParsedArgs& args, const NSorvanBlobStorage::TConfigRequest& request,
                          const NSorvanBlobStorage::TConfigResponse& response);

// "Request has failed: " with the request and response in text form, each
// followed by a line break.
std::string request_failure_text(const NSorvanBlobStorage::TConfigRequest& request,
                                 const NSorvanBlobStorage::TConfigResponse& response);

// The same for a request that got no answer: the error's text in place of
// the response.
std::string request_error_text(const NSorvanBlobStorage::TConfigRequest& request, const std::string& error);

void print_if_verbose(const ParsedArgs& args, const std::string& message, std::ostream& stream = std::cerr);
void print_if_not_quiet(const ParsedArgs& args, const std::string& message, std::ostream& stream = std::cerr);

}  // namespace vantel
