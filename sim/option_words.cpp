/*
 * Walks the words once from left to right and runs the setter that the tables hold for each. A
 * repeated option runs its setter again, so whether the last value wins or values add up is up to
 * the setter.
 */
#include "sim/option_words.h"

#include <stdexcept>

namespace sim {

void apply_option_words(const std::vector<std::string>& words, const std::map<std::string, OptionFlagSetter>& flags,
                        const std::map<std::string, OptionValueSetter>& with_value) {
    for (size_t i = 0; i < words.size(); ++i) {
        std::string arg = words[i];
        std::string value;
        bool inline_value = false;
        // Splits at the first '=' only, so "--fault=HOST=KIND" becomes "--fault" with the value
        // "HOST=KIND".
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inline_value = true;
        }
        // A flag written with a value is not accepted here; it falls through to the value table
        // and, unless listed there, is an unknown argument.
        if (auto f = flags.find(arg); f != flags.end() && !inline_value) {
            f->second();
            continue;
        }
        auto s = with_value.find(arg);
        if (s == with_value.end()) throw std::invalid_argument("unknown argument '" + words[i] + "'");
        if (!inline_value) {
            if (i + 1 >= words.size()) throw std::invalid_argument(arg + " needs a value");
            // Takes the next word whatever it looks like, even one that begins with "--", and
            // moves the loop past it.
            value = words[++i];
        }
        s->second(value);
    }
}

}  // namespace sim
