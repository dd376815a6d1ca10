#pragma once

// Manual pages in roff (man macros).

#include <string>
#include <vector>

#include "tools/docgen/command_model.h"

namespace vantel::docgen {

// One exit status of the 100 range: the status and the controller's reason.
struct ReasonStatus {
    int status;
    std::string reason;
};

// vantel(1): synopsis, global options, every command with its options, exit
// statuses and the sources of the access token.
std::string vantel_man_page(const std::vector<CommandModel>& tree, const std::vector<ReasonStatus>& reasons);

// vantel-sim(1), from the simulator's own --help text.
std::string sim_man_page(const std::string& usage_text);

// Text made safe for roff: backslashes, hyphens of option names, and lines
// that would otherwise start with a control character.
std::string roff_escape(const std::string& text);

}  // namespace vantel::docgen
