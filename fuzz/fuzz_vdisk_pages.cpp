// The readers of a VDisk's monitoring pages: any text a node might serve is
// read into figures or refused with a std::exception (the caller's "Failed
// to ..." line); nothing else may escape, crash or overflow.
//
// Input: one byte choosing the reader, then the page.
//   0: the VDisk's own page (efficiency figures and huge heap)
//   1: the LogoBlobs stat page (tablet table)
//   2: the "vdisk/json/blobindexstat" answer (JSON)

#include <cstdint>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/grouptool/vdisk_storage.h"
#include "lib/grouptool/vdisk_storage_efficiency.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantel;
    if (size == 0) {
        return 0;
    }
    const std::string page(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                read_vdisk_efficiency_page(page);
                break;
            case 1:
                read_vdisk_stat_table(page);
                break;
            default: {
                const auto answer = nlohmann::json::parse(page, nullptr, false);
                if (answer.is_discarded()) {
                    return -1;  // not JSON: the fetch fails before the reader runs
                }
                read_blobindexstat(answer);
                break;
            }
        }
    } catch (const std::exception&) {
        // Refused with its reason.
    }
    return 0;
}
