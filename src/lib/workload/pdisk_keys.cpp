/*
 * Keeps a node's list of disk keys in step with the files on its host. One remote listing is read
 * into a NodeKeys; new keys are then added to it in memory, written out together with the
 * configuration, and the list is trimmed to the current version. Reading has to come before
 * adding, since the version counter and the versions to skip come from the host. Writing has to
 * come before trimming, or the new configuration would lack the earlier keys.
 */
#include "lib/workload/pdisk_keys.h"

#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/text_format.h>
#include <re2/re2.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "lib/commands/errors.h"
#include "proto/key_config.pb.h"

namespace vantel {

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr const char* kConfigMarker = "----";

// getrandom may return fewer bytes than asked for, so the loop goes on from where the last call
// stopped; a call broken off by a signal is tried again.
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

std::string key_path(std::uint64_t version) {
    return std::string(kPDiskKeyFolder) + "/pdisk_key_" + std::to_string(version) + ".txt";
}

// Keeps the parser's complaints for the error instead of the library's log.
class QuietErrors final : public google::protobuf::io::ErrorCollector {
public:
    void AddError(int line, google::protobuf::io::ColumnNumber column, const std::string& message) override {
        if (first_.empty()) {
            first_ = std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": " + message;
        }
    }
    const std::string& first() const { return first_; }

private:
    std::string first_;
};

std::vector<PDiskKey> parse_key_config(const std::string& text) {
    // This tool always writes at least a line feed: an empty file was cut
    // short by some other writer, and the keys it named are not known.
    if (text.empty()) {
        throw GeneralError("The key configuration " + std::string(kPDiskKeyConfigPath) + " is empty");
    }
    NSorvanProto::TKeyConfig config;
    QuietErrors errors;
    google::protobuf::TextFormat::Parser parser;
    parser.RecordErrorsTo(&errors);
    if (!parser.ParseFromString(text, &config)) {
        throw GeneralError("Failed to parse the key configuration " + std::string(kPDiskKeyConfigPath) + " (" +
                           errors.first() + ")");
    }
    std::vector<PDiskKey> keys;
    for (const auto& record : config.keys()) {
        // Keys from the host count as written and carry no material, so update_pdisk_key_config
        // leaves their files alone.
        keys.push_back(PDiskKey{record.containerpath(), record.pin(), record.id(), record.version(), "", true});
    }
    return keys;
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

std::vector<std::string> read_key_state_command() {
    const std::string folder = kPDiskKeyFolder;
    // A missing folder ends the script with status 0 and no output, which parse_key_state reads as
    // a host without keys. A failing ls or cat ends it with an error through set -e.
    const std::string script = "set -e; cd " + folder + " 2>/dev/null || exit 0; ls -1A; if test -e pdisk_key.txt; then echo " +
                               kConfigMarker + "; cat pdisk_key.txt; fi";
    // ssh joins the words with spaces for the remote shell, so the script needs its own quotes to
    // reach sh -c as one argument.
    return {"sudo", "sh", "-c", "'" + script + "'"};
}

NodeKeys parse_key_state(const std::string& listing) {
    const std::string marker = std::string(kConfigMarker) + "\n";
    std::size_t names_end = listing.size();
    std::optional<std::string> config;
    // With no names before it the marker has no line feed in front, which the search below needs.
    if (listing.starts_with(marker)) {
        names_end = 0;
    } else if (const auto at = listing.find("\n" + marker); at != std::string::npos) {
        names_end = at + 1;
    }
    if (names_end < listing.size()) {
        config = listing.substr(names_end + marker.size());
    }

    // At most 19 digits and no leading zero: the largest match, 9999999999999999999, still fits 64
    // bits, so stoull cannot overflow.
    static const re2::RE2 key_file(R"(pdisk_key_([1-9][0-9]{0,18})\.txt)");
    std::set<std::uint64_t> files;
    std::istringstream names(listing.substr(0, names_end));
    for (std::string line; std::getline(names, line);) {
        std::string version;
        if (re2::RE2::FullMatch(line, key_file, &version)) {
            files.insert(std::stoull(version));
        }
    }

    NodeKeys node;
    node.read_from_host = true;
    if (config) {
        node.keys = parse_key_config(*config);
    }
    for (const PDiskKey& key : node.keys) {
        node.version = std::max(node.version, key.Version);
        files.erase(key.Version);
    }
    node.taken_versions = std::move(files);
    return node;
}

void read_key_state(const RemoteShell& shell, const std::string& host, NodeKeys& node) {
    if (node.read_from_host) {
        return;
    }
    node = parse_key_state(shell.run(host, read_key_state_command(), "read the key configuration", std::nullopt,
                                     /*capture_output=*/true));
}

void add_pdisk_key(NodeKeys& node, const KeyMaterialSource& material) {
    // Starts past the current version, then steps over leftover files: with version 1 and file 2
    // taken, the new key is 3.
    std::uint64_t v = node.version + 1;
    while (node.taken_versions.contains(v)) {
        ++v;
    }
    node.version = v;
    const std::string number = std::to_string(v);
    node.keys.push_back(PDiskKey{key_path(v), "", "Key" + number, v, material(), false});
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
    // An empty list still gives one line feed, because parse_key_config rejects an empty file.
    return text + "\n";
}

void update_pdisk_key_config(const RemoteShell& shell, const std::string& host, NodeKeys& node) {
    for (PDiskKey& key : node.keys) {
        if (!key.on_host && !key.ContainerPath.empty()) {
            shell.write_file(host, key.ContainerPath, key.material + "\n", Existing::keep);
            // Set right after this key's own write: if a later write throws, the next try skips
            // this file. Until then the material is kept, so that the same content can be sent
            // again.
            key.on_host = true;
            key.material.clear();  // on the host now; no reason to hold it any longer
        }
    }
    shell.write_file(host, kPDiskKeyConfigPath, make_pdisk_key_config(node), Existing::replace);
}

void remove_old_pdisk_keys(NodeKeys& node) {
    // On a host without keys the placeholder has version 0 and the counter is 1, so the list ends
    // up empty.
    std::erase_if(node.keys, [&](const PDiskKey& key) { return key.Version != node.version; });
}

}  // namespace vantel
