/*
 * Parses a PDisk configuration from text form; TextErrors gathers the complaints of the protobuf
 * parser so that parse_pdisk_config can throw them as one message.
 */
#include "lib/change/pdisk_config_text.h"

#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>

#include "lib/commands/errors.h"

namespace vantel {

namespace {

// Collects the parser's complaints for the error message instead of logging them.
class TextErrors : public google::protobuf::io::ErrorCollector {
public:
    void AddError(int line, google::protobuf::io::ColumnNumber column, const std::string& message) override {
        if (!text.empty()) {
            text += "; ";
        }
        text += std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message;
    }
    std::string text;
};

}  // namespace

NSorvanBlobStorage::TPDiskConfig parse_pdisk_config(const std::string& text) {
    NSorvanBlobStorage::TPDiskConfig config;
    TextErrors errors;
    google::protobuf::TextFormat::Parser parser;
    // The parser keeps this pointer without owning it, so errors has to live until parsing is
    // done.
    parser.RecordErrorsTo(&errors);
    if (!parser.ParseFromString(text, &config)) {
        throw GeneralError("Invalid --pdisk-config: " + errors.text);
    }
    return config;
}

}  // namespace vantel
