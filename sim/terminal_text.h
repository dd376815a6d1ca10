// Text that came from a cluster, made fit for a terminal.
#pragma once

#include <string>

namespace sim {

// `text` with every control character (and DEL) replaced by '?', so that
// nothing a cluster reports can move the cursor or recolour a terminal.
inline std::string terminal_safe(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

}  // namespace sim
