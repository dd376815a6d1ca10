/*
 * Reads the README once from the top, skipping lines until one equals the wanted heading, then
 * groups what follows into examples and blocks until the next "## " heading ends the loop.
 */
#include "tools/docgen/readme_examples.h"

#include <sstream>
#include <stdexcept>

namespace vantel::docgen {

std::vector<Example> readme_examples(const std::string& readme_text, const std::string& section) {
    std::vector<Example> examples;
    std::istringstream in(readme_text);
    bool inside = false;
    bool new_block = true;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            if (inside) {
                break;
            }
            inside = line == section;
            if (inside) {
                // The untitled introduction goes in first, so examples.back() below has an element
                // to refer to even before the first "### " heading.
                examples.push_back({});
            }
            continue;
        }
        if (!inside) {
            continue;
        }
        if (line.rfind("### ", 0) == 0) {
            examples.push_back({line.substr(4), {}});
            new_block = true;
        } else if (line.empty()) {
            new_block = true;
        } else {
            const bool is_code = line.rfind("    ", 0) == 0;
            std::vector<ExampleBlock>& blocks = examples.back().blocks;
            // A change between prose and indented code starts a block even without an empty line;
            // an empty line also splits two blocks of the same kind.
            if (new_block || blocks.empty() || blocks.back().is_code != is_code) {
                blocks.push_back({is_code, {}});
            }
            blocks.back().lines.push_back(is_code ? line.substr(4) : line);
            new_block = false;
        }
    }
    if (examples.empty()) {
        throw std::runtime_error("the README has no section \"" + section + "\"");
    }
    return examples;
}

}  // namespace vantel::docgen
