#include "lib/workload/pdisk_keys.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vantel {

namespace {

constexpr std::size_t kKeyBytes = 32;

void fill_random(unsigned char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::getrandom(data + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error(std::string("Failed to get random bytes: ") + std::strerror(errno));
        }
        done += static_cast<std::size_t>(got);
    }
}

// Text values are written in double quotes; escape what would end them.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string random_key_material() {
    std::array<unsigned char, kKeyBytes> bytes{};
    fill_random(bytes.data(), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

void add_pdisk_key(NodeKeys& node, const KeyMaterialSource& material) {
    const std::uint64_t v = ++node.version;
    const std::string number = std::to_string(v);
    node.keys.push_back(
        PDiskKey{"/Tivelhorn/sorvan/cfg/pdisk_key_" + number + ".txt", "", "Key" + number, v, material()});
}

std::string make_pdisk_key_config(const NodeKeys& node) {
    std::string text;
    for (const PDiskKey& key : node.keys) {
        text += "Keys {\n";
        text += "  ContainerPath: " + quoted(key.ContainerPath) + "\n";
        text += "  Pin: " + quoted(key.Pin) + "\n";
        text += "  Id: " + quoted(key.Id) + "\n";
        text += "  Version: " + std::to_string(key.Version) + "\n";
        text += "}\n";
    }
    return text + "\n";
}

void update_pdisk_key_config(const ProgramRunner& run, const std::string& host, const NodeKeys& node) {
    write_remote_file(run, host, kPDiskKeyConfigPath, make_pdisk_key_config(node));
    for (const PDiskKey& key : node.keys) {
        if (!key.ContainerPath.empty()) {
            write_remote_file(run, host, key.ContainerPath, key.material + "\n");
        }
    }
}

void remove_old_pdisk_keys(NodeKeys& node) {
    std::erase_if(node.keys, [&](const PDiskKey& key) { return key.Version != node.version; });
}

}  // namespace vantel
