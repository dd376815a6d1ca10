#pragma once

#include <string>

#include <google/protobuf/message.h>

namespace vantel {

// The message in protobuf text format on a single line, as traces and error
// messages show it.
std::string one_line_text(const google::protobuf::Message& message);

// A copy of the message with a set SecurityToken field shown as empty text,
// so that traces and errors never carry the token.
std::string one_line_text_without_token(const google::protobuf::Message& message);

}  // namespace vantel
