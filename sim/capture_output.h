// Writing the capture's scenario file: complete or not at all. The text goes
// to a temporary file beside the target, which is then moved into place; a
// capture stopped by SIGINT or SIGTERM removes its temporary file.
#pragma once

#include <string>

namespace sim {

// Throws std::invalid_argument when `path` exists and `force` is not set,
// so that a capture refuses before it reads anything.
void check_output_free(const std::string& path, bool force);

// Writes `text` to `path`. Without `force` an existing file is never
// replaced, even one that appeared while the capture ran. Throws
// std::runtime_error naming the file on any failure; nothing is left behind.
void write_output_file(const std::string& path, const std::string& text, bool force);

// From now on SIGINT and SIGTERM end the process at once (status 128 plus
// the signal), removing a temporary file write_output_file is filling.
void remove_partial_output_on_signals();

}  // namespace sim
