#pragma once

// Manual pages in roff (man macros).

#include <string>
#include <vector>

#include "tools/docgen/command_model.h"
#include "tools/docgen/readme_examples.h"

namespace vantel::docgen {

// One exit status of the 100 range: the status and the controller's reason.
struct ReasonStatus {
    int status;
    std::string reason;
};

// What the title line of a page carries besides its name.
struct PageHeader {
    std::string version;  // of the build, "0.2.0"
    std::string date;     // "2026-12-19"
};

// vantel(1): synopsis, global options, every command with its options and,
// for a listing, its columns; exit statuses, the sources of the access token
// and examples.
std::string vantel_man_page(const std::vector<CommandModel>& tree, const std::vector<ReasonStatus>& reasons,
                            const PageHeader& header, const std::vector<Example>& examples);

// vantel-sim(1), from the simulator's own --help text.
// capture_usage_text: the help of the capture subcommand, its own section.
std::string sim_man_page(const std::string& usage_text, const std::string& capture_usage_text,
                         const PageHeader& header);

// Text made safe for roff: backslashes, hyphens of option names, and lines
// that would otherwise start with a control character.
std::string roff_escape(const std::string& text);

}  // namespace vantel::docgen
