#pragma once

// The common tasks of README.md, read for the EXAMPLES of vantel(1): one
// text, tested by running its commands, serves both.

#include <string>
#include <vector>

namespace vantel::docgen {

// A paragraph of prose or a block of commands, in the README's order.
struct ExampleBlock {
    bool is_code = false;
    std::vector<std::string> lines;  // prose lines joined later; code lines as written
};

struct Example {
    std::string title;
    std::vector<ExampleBlock> blocks;
};

// The text under `section` ("## Common tasks"): its introduction (title
// empty), then one example per "###" heading, up to the next "##" heading.
std::vector<Example> readme_examples(const std::string& readme_text, const std::string& section);

}  // namespace vantel::docgen
