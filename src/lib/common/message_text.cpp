/*
 * Prints protobuf messages as one line of text, either whole or from a copy whose SecurityToken
 * has been overwritten.
 */
#include "lib/common/message_text.h"

#include <memory>

#include <google/protobuf/text_format.h>

namespace vantel {

std::string one_line_text(const google::protobuf::Message& message) {
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    std::string text;
    printer.PrintToString(message, &text);
    // Single-line mode leaves a space after the last field.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

std::string one_line_text_without_token(const google::protobuf::Message& message) {
    const auto* field = message.GetDescriptor()->FindFieldByName("SecurityToken");
    // The order of tests matters: the field must exist before its type is read, and HasField must
    // not be called on a repeated field.
    if (field == nullptr || field->type() != google::protobuf::FieldDescriptor::TYPE_STRING ||
        field->is_repeated() || !message.GetReflection()->HasField(message, field)) {
        return one_line_text(message);
    }
    std::unique_ptr<google::protobuf::Message> copy(message.New());
    copy->CopyFrom(message);
    copy->GetReflection()->SetString(copy.get(), field, "");
    return one_line_text(*copy);
}

}  // namespace vantel
