/*
 * Turns the outcome of a command into one plain line or, with format json, one status record. The
 * printers that take the parsed arguments read format, verbose and quiet from them, decide whether
 * and with which reason to print, and hand over to print_result, where the two forms part. The
 * request functions build the reason for a failure from the text form of the protobuf messages.
 */
#include "lib/common/status_output.h"

#include <google/protobuf/text_format.h>

#include "lib/commands/json_result.h"
#include "lib/common/bsc_channel.h"
#include "lib/table/control_escape.h"

namespace vantel {

namespace {

// Commands without --format always print the pretty form.
std::string format_of(const ParsedArgs& args) {
    return args.get_optional_string("format").value_or("pretty");
}

// An option that is absent reads as false, here and in quiet_of.
bool verbose_of(const ParsedArgs& args) {
    return args.get_optional_bool("verbose").value_or(false);
}

bool quiet_of(const ParsedArgs& args) {
    return args.get_optional_bool("quiet").value_or(false);
}

std::string multi_line_text(const google::protobuf::Message& message) {
    std::string text;
    google::protobuf::TextFormat::PrintToString(message, &text);
    return text;
}

}  // namespace

void print_result(const std::string& format, const std::string& status,
                  const std::optional<std::string>& description, std::ostream& stream) {
    // The record goes to standard output whatever `stream` is, and skips the escaping that the
    // plain line gets.
    if (format == "json") {
        print_json_result(status, description, std::cout);
        return;
    }
    std::string line = status;
    if (description) {
        line += ", ";
        line += *description;
    }
    // Added before the escaping, so the line's own end also depends on LineFeeds::Keep.
    line += '\n';
    // Descriptions carry the cluster's texts; a multi-line reason keeps its lines.
    stream << table::escape_controls(line, table::LineFeeds::Keep);
    // Makes a progress line appear at once even on a buffered stream.
    stream.flush();
}

void print_status_if_verbose(const ParsedArgs& args, bool success, const std::string& error_reason) {
    if (success) {
        print_result(format_of(args), "success");
    } else if (verbose_of(args)) {
        print_result(format_of(args), "error", error_reason);
    } else {
        print_result(format_of(args), "error", std::string("add --verbose for more info"));
    }
}

void print_status_if_not_quiet(const ParsedArgs& args, bool success, const std::string& error_reason) {
    if (success) {
        print_result(format_of(args), "success");
    } else if (!quiet_of(args)) {
        print_result(format_of(args), "error", error_reason);
    }
}

void print_status(const ParsedArgs& args, bool success, const std::string& error_reason) {
    print_status_if_not_quiet(args, success, error_reason);
}

void print_request_result(const ParsedArgs& args, const NSorvanBlobStorage::TConfigRequest& request,
                          const NSorvanBlobStorage::TConfigResponse& response) {
    const bool success = is_successful_bsc_response(request, response);
    // The reason is built only for a failure; a success does not read it, and turning both
    // messages into text would be wasted.
    print_status_if_verbose(args, success, success ? std::string() : request_failure_text(request, response));
}

std::string request_failure_text(const NSorvanBlobStorage::TConfigRequest& request,
                                 const NSorvanBlobStorage::TConfigResponse& response) {
    return request_error_text(request, multi_line_text(response));
}

std::string request_error_text(const NSorvanBlobStorage::TConfigRequest& request, const std::string& error) {
    return "Request has failed: \n" + multi_line_text(request) + "\n" + error + "\n";
}

void print_if_verbose(const ParsedArgs& args, const std::string& message, std::ostream& stream) {
    if (verbose_of(args)) {
        // The message takes the place of the status, with no description, so in JSON it becomes
        // the record's status.
        print_result(format_of(args), message, std::nullopt, stream);
    }
}

void print_if_not_quiet(const ParsedArgs& args, const std::string& message, std::ostream& stream) {
    if (!quiet_of(args)) {
        print_result(format_of(args), message, std::nullopt, stream);
    }
}

}  // namespace vantel
