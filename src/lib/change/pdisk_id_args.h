#pragma once

// PDisk ids as given on the command line: "[NodeId:PDiskId]", several per
// argument separated by white space.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantel {

// Signed, as typed: an id outside the range of real ids is reported as
// unknown rather than wrapped onto another disk.
using PDiskIdArg = std::pair<std::int64_t, std::int64_t>;  // NodeId, PDiskId

// The ids in order of first occurrence, each once. Throws a general error
// for a piece that is not two decimal integers around one ":".
std::vector<PDiskIdArg> parse_pdisk_id_args(const std::vector<std::string>& args);

}  // namespace vantel
