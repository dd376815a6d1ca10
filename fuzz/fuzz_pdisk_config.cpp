// The --pdisk-config option: any text is either a TPDiskConfig or the
// "Invalid --pdisk-config" error, and a parsed config survives the wire.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/change/pdisk_config_text.h"
#include "lib/commands/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const NSorvanBlobStorage::TPDiskConfig config = parse_pdisk_config(text);
        NSorvanBlobStorage::TPDiskConfig copy;
        if (!copy.ParseFromString(config.SerializeAsString())) {
            std::abort();  // the request would carry a config the controller cannot read
        }
    } catch (const GeneralError&) {
        // Reported as "Invalid --pdisk-config: ...".
    }
    return 0;
}
