#pragma once

// A command unit: the data that help, registration and dispatch derive from.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/arg_parser/arg_parser.h"

namespace vantel {

// Unit names are this prefix followed by the command key with "_" for "-".
inline constexpr std::string_view MODULE_PREFIX = "vantel_cmd_";

struct CommandUnit {
    std::string_view name = {};         // "vantel_cmd_pdisk_list"
    std::string_view description = {};  // help line in the tree and description of the command's page
    std::optional<std::string_view> help = std::nullopt;  // replaces description as the help line when set
    void (*add_options)(ArgumentParser& parser) = nullptr;
    void (*do_)(const ParsedArgs& args) = nullptr;
    // A listing's own column tables, which its rows and defaults are built
    // from: every column in table order, and those shown by default.
    // Manual pages and completion of --columns and --sort-by read them.
    const std::vector<std::string>* columns = nullptr;
    const std::vector<std::string>* default_columns = nullptr;
};

}  // namespace vantel
