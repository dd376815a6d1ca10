#pragma once

// The --pdisk-config option: a TPDiskConfig in protobuf text form.

#include <string>

#include "proto/blobstorage_config.pb.h"

namespace vantel {

// Parses the text; throws GeneralError "Invalid --pdisk-config: " with the
// parser's complaints (line:column: message, joined by "; ").
NSorvanBlobStorage::TPDiskConfig parse_pdisk_config(const std::string& text);

}  // namespace vantel
