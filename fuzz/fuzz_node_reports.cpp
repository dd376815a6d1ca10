// Merging the nodes' monitoring reports: any JSON document, as a node might
// answer it, merged by every entity's rule into the same map, twice (a second
// batch of nodes arrives while the first is kept).
//
// Input: one byte choosing the entity, then the JSON text.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/common/node_monitoring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantel;
    static const char* const kEntities[] = {"pdiskinfo", "sysinfo", "vdiskinfo", "tabletinfo", "bsgroupinfo"};
    if (size == 0) {
        return 0;
    }
    const char* entity = kEntities[data[0] % 5];
    const auto answer = nlohmann::ordered_json::parse(data + 1, data + size, nullptr, false);
    if (answer.is_discarded()) {
        return -1;  // not JSON: the fetch fails before any merge
    }
    JsonInfoMap result;
    merge_node_reports(entity, answer, result);
    merge_node_reports(entity, answer, result);
    return 0;
}
