#pragma once

// Option sets shared by several commands.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/arg_parser/arg_parser.h"

namespace vantel {

void add_vdisk_ids_option(ArgumentParser& parser, bool required = false);
void add_pdisk_ids_option(ArgumentParser& parser, bool required = false);
void add_group_ids_option(ArgumentParser& parser, bool required = false);
void add_allow_unusable_pdisks_option(ArgumentParser& parser);
void add_ignore_degraded_group_check_option(ArgumentParser& parser);
void add_ignore_disintegrated_group_check_option(ArgumentParser& parser);
void add_ignore_failure_model_group_check_option(ArgumentParser& parser);
void add_ignore_vslot_quotas_option(ArgumentParser& parser);

// A format name and its description lines.
struct FormatDescription {
    std::string name;
    std::vector<std::string> description_lines;
};

// Adds --format with the formats as choices and a help text listing them.
void add_format_options(ArgumentParser& parser, const std::vector<FormatDescription>& formats,
                        std::optional<std::string> default_format = std::nullopt);
// --format with "pretty" (default) and "json".
void add_basic_format_options(ArgumentParser& parser);

}  // namespace vantel
