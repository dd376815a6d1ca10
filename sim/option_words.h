// The command-line words of vantel-sim and its subcommands: "--name VALUE",
// "--name=VALUE" and "--flag", each name looked up in a table.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sim {

using OptionValueSetter = std::function<void(const std::string&)>;
using OptionFlagSetter = std::function<void()>;

// Calls the setter of each word in order; throws std::invalid_argument for
// an unknown word or an option without its value.
void apply_option_words(const std::vector<std::string>& words, const std::map<std::string, OptionFlagSetter>& flags,
                        const std::map<std::string, OptionValueSetter>& with_value);

}  // namespace sim
