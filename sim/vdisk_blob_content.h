// What a VDisk holds for the blob pages: the blobs that "getblob" lists and
// the chunks that "vdisk_stream" hands out. Unset parts are generated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace sim {

struct StoredBlob {
    std::string id;  // "[tablet:generation:step:channel:cookie:size:part]"
    nlohmann::json status;
    nlohmann::json ingress;
};

struct VDiskBlobContent {
    std::optional<std::vector<StoredBlob>> blobs;
    std::optional<std::vector<std::string>> stream;  // raw chunk bytes, in order
    bool stream_error = false;                       // every stream request answers "ERROR"
};

// Streams in progress: (node, PDisk, slot, session id) -> chunks served so far.
using StreamSessions = std::map<std::tuple<uint32_t, uint32_t, uint32_t, std::string>, size_t>;

}  // namespace sim
